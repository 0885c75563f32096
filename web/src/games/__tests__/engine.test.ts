import { describe, expect, it } from 'vitest';
import { wedgePath } from '../geometry';
import { checkRound, initialRoundState, nextRound, type RoundState, visiblePhase } from '../roundEngine';
import { matchBoard, seededShuffle } from '../shuffle';

describe('round engine', () => {
  const run = (steps: ('right' | 'wrong' | 'next')[], rounds: number, maxAttempts: number): RoundState =>
    steps.reduce(
      (s, step) => (step === 'next' ? nextRound(s, rounds) : checkRound(s, step === 'right', maxAttempts)),
      initialRoundState,
    );

  it('scores a right answer and moves on', () => {
    const s = run(['right'], 2, 2);
    expect(s).toMatchObject({ score: 1, phase: 'correct', result: null });
    expect(run(['right', 'next'], 2, 2)).toMatchObject({
      round: 1,
      phase: 'answering',
      failedAttempts: 0,
      retry: false,
    });
  });

  it('sets the retry flag until the attempts run out, then reveals', () => {
    const once = run(['wrong'], 1, 2);
    expect(once).toMatchObject({ failedAttempts: 1, retry: true, phase: 'answering' });
    expect(visiblePhase(once)).toBe('retry');
    expect(run(['wrong', 'wrong'], 1, 2)).toMatchObject({ failedAttempts: 2, phase: 'revealed', score: 0 });
    expect(run(['wrong'], 1, 1).phase).toBe('revealed');
  });

  it('ignores checks outside answering and next while answering', () => {
    const correct = run(['right'], 2, 2);
    expect(checkRound(correct, false, 2)).toBe(correct);
    expect(nextRound(initialRoundState, 2)).toBe(initialRoundState);
  });

  it('produces one result after the last round', () => {
    expect(run(['right', 'next', 'wrong', 'wrong', 'next'], 2, 2).result).toEqual({
      correct: false,
      score: 1,
      total: 2,
    });
    const done = run(['wrong', 'right', 'next'], 1, 3);
    expect(done.result).toEqual({ correct: true, score: 1, total: 1 });
    expect(nextRound(done, 1)).toBe(done);
    expect(checkRound(done, true, 3)).toBe(done);
  });
});

describe('seeded shuffle', () => {
  it('is a deterministic permutation', () => {
    for (const n of [0, 1, 2, 5, 12]) {
      for (const seed of [0, 1, 7]) {
        const order = seededShuffle(n, seed);
        expect([...order].sort((a, b) => a - b)).toEqual(Array.from({ length: n }, (_, i) => i));
        expect(seededShuffle(n, seed)).toEqual(order);
      }
    }
  });

  it('follows the generator: s = seed + 97n + 1, s ← (s·1103515245 + 12345) mod 2^31', () => {
    // n = 3, seed 0: s0 = 292; draws computed with exact integer arithmetic.
    let s = 292n;
    const draws: number[] = [];
    for (let i = 0; i < 2; i++) {
      s = (s * 1103515245n + 12345n) & 2147483647n;
      draws.push(Number(s) / 2147483647);
    }
    const expected = [0, 1, 2];
    for (const [f, d] of [
      [2, draws[0]!],
      [1, draws[1]!],
    ] as const) {
      const j = Math.floor(d * (f + 1));
      [expected[f], expected[j]] = [expected[j]!, expected[f]!];
    }
    expect(seededShuffle(3, 0)).toEqual(expected);
  });

  it('gives new orders for the next run', () => {
    // Nearby seeds draw correlated numbers, so very short lists may repeat an order; six items do not.
    const n = 6;
    expect(seededShuffle(n, 2)).not.toEqual(seededShuffle(n, 0));
    expect(seededShuffle(n, 3)).not.toEqual(seededShuffle(n, 1));
  });
});

describe('match board per run', () => {
  it('run 0 is the plain seeded shuffle of both columns', () => {
    for (const n of [1, 3, 6]) {
      expect(matchBoard(n, 0)).toEqual({ left: seededShuffle(n, 0), right: seededShuffle(n, 1) });
    }
  });

  it("never shows the previous run's board again when another exists", () => {
    // The raw shuffles repeat for most consecutive runs with 2 to 4 pairs; 2 pairs have only two right orders.
    for (const n of [2, 3, 4, 5, 6, 8]) {
      for (let run = 1; run < 40; run++) {
        const before = matchBoard(n, run - 1);
        const now = matchBoard(n, run);
        expect([...now.left].sort()).toEqual([...Array(n).keys()]);
        expect([...now.right].sort()).toEqual([...Array(n).keys()]);
        expect(now, `n=${n} run=${run}`).not.toEqual(before);
      }
    }
  });

  it('one pair has a single board', () => {
    expect(matchBoard(1, 5)).toEqual({ left: [0], right: [0] });
  });
});

describe('wedge geometry', () => {
  it('cuts two wedges along the vertical diameter', () => {
    expect(wedgePath(0, 2)).toBe('M 140.00 140.00 L 140.00 6.00 A 134 134 0 0 1 140.00 274.00 Z');
    expect(wedgePath(1, 2)).toBe('M 140.00 140.00 L 140.00 274.00 A 134 134 0 0 1 140.00 6.00 Z');
  });

  it('cuts three wedges at 120° steps with two decimals', () => {
    expect(wedgePath(0, 3)).toBe('M 140.00 140.00 L 140.00 6.00 A 134 134 0 0 1 256.05 207.00 Z');
    expect(wedgePath(1, 3)).toBe('M 140.00 140.00 L 256.05 207.00 A 134 134 0 0 1 23.95 207.00 Z');
    expect(wedgePath(2, 3)).toBe('M 140.00 140.00 L 23.95 207.00 A 134 134 0 0 1 140.00 6.00 Z');
  });

  it('sets the large-arc flag for a single wedge spanning the whole circle', () => {
    expect(wedgePath(0, 1)).toContain(' 0 1 1 ');
  });
});
