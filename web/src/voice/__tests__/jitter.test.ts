import { describe, expect, it } from 'vitest';
import { DEFAULT_JITTER, JitterBuffer, type Start } from '../jitter';

const CHUNK = 0.03;

/**
 * Feeds chunks of 30 ms arriving at the given audio-clock times, releasing held chunks when their wait ends
 * (as the playback's timer does), and answers every start in order plus the buffer.
 */
function run(arrivals: number[], buffer = new JitterBuffer<number>()) {
  const starts: Start<number>[] = [];
  let releaseAt: number | null = null;
  const releaseUntil = (now: number) => {
    if (releaseAt !== null && releaseAt <= now) {
      starts.push(...buffer.release(releaseAt));
      releaseAt = null;
    }
  };
  arrivals.forEach((now, i) => {
    releaseUntil(now);
    const result = buffer.push(i, CHUNK, now);
    starts.push(...result.starts);
    if (result.holdForS !== null) releaseAt = now + result.holdForS;
    if (result.starts.length) releaseAt = null;
  });
  releaseUntil(Infinity);
  return { starts, buffer };
}

/** Chunks that start later than the previous one ends (a hole the child hears). */
function holes(starts: Start<number>[]) {
  return starts
    .slice(1)
    .filter((s, i) => s.at > starts[i]!.at + CHUNK + 1e-9)
    .map((s) => s.item);
}

describe('jitter buffer', () => {
  it('holds the first chunks until 80 ms are queued, then plays them back to back', () => {
    const { starts } = run([1.0, 1.03, 1.06, 1.09]);
    // The third chunk brings 90 ms: all three start at its arrival, the fourth is appended.
    expect(starts.map((s) => s.item)).toEqual([0, 1, 2, 3]);
    expect(starts[0]!.at).toBeCloseTo(1.06);
    expect(holes(starts)).toEqual([]);
  });

  it('a lone short chunk starts when the wait ends, never later than the start level', () => {
    const { starts } = run([2.0]);
    expect(starts).toEqual([{ item: 0, at: 2.0 + DEFAULT_JITTER.startS }]);
  });

  it('rides out arrival jitter below the cushion without a single hole', () => {
    // Realtime pace with up to ±25 ms of send jitter, 10 s of speech.
    let seed = 7;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31) * 2 - 1;
    const arrivals = Array.from({ length: 333 }, (_, n) => 5 + n * CHUNK + 0.025 * rand());
    arrivals.sort((a, b) => a - b);
    const { starts, buffer } = run(arrivals);
    expect(starts).toHaveLength(333);
    expect(holes(starts)).toEqual([]);
    expect(buffer.underruns).toBe(0);
    // Added latency before the first sound.
    expect(starts[0]!.at - arrivals[0]!).toBeLessThanOrEqual(DEFAULT_JITTER.maxStartS);
  });

  it('re-buffers only on underrun, raising the level by 20 ms up to 120 ms', () => {
    const buffer = new JitterBuffer<number>();
    // Three stalls of 200 ms in one utterance, each after the queue has run dry.
    const arrivals: number[] = [];
    let t = 0;
    for (let stall = 0; stall < 4; stall++) {
      for (let n = 0; n < 10; n++) arrivals.push((t += CHUNK));
      t += 0.2;
    }
    const { starts } = run(arrivals, buffer);
    expect(buffer.underruns).toBe(3);
    expect(buffer.startLevelS).toBeCloseTo(DEFAULT_JITTER.maxStartS);
    // Inside each run of chunks there is no hole; holes only where the stream itself stalled.
    expect(holes(starts)).toEqual([10, 20, 30]);
  });

  it('a new utterance after a real pause is not an underrun', () => {
    const { buffer } = run([0, 0.03, 0.06, 0.09, 3.0, 3.03, 3.06]);
    expect(buffer.underruns).toBe(0);
    expect(buffer.startLevelS).toBe(DEFAULT_JITTER.startS);
  });

  it('drops what would be scheduled more than 30 s ahead of the clock', () => {
    const buffer = new JitterBuffer<number>();
    let dropped = 0;
    let scheduled = 0;
    // Ten minutes of audio arriving at once.
    for (let i = 0; i < 20_000; i++) {
      const r = buffer.push(i, CHUNK, 1.0);
      dropped += Number(r.dropped);
      scheduled += r.starts.length;
    }
    expect(scheduled * CHUNK).toBeLessThanOrEqual(DEFAULT_JITTER.maxAheadS + CHUNK);
    expect(scheduled * CHUNK).toBeGreaterThan(DEFAULT_JITTER.maxAheadS - 1);
    expect(dropped).toBe(20_000 - scheduled);
  });

  it('reset forgets held chunks and the queue', () => {
    const buffer = new JitterBuffer<number>();
    expect(buffer.push(0, CHUNK, 1).holdForS).not.toBeNull();
    buffer.reset();
    expect(buffer.holding).toBe(false);
    expect(buffer.release(5)).toEqual([]);
    expect(buffer.push(1, CHUNK, 5).holdForS).toBe(DEFAULT_JITTER.startS);
  });
});
