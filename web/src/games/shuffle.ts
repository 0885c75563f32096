// Deterministic shuffle for the match game: the same seed always gives the same order, so a run is stable across
// re-renders while "Intentar otra vez" (a new seed) gives a new one.

const MASK_31 = 2147483647;

/** Fisher–Yates over 0..n−1 driven by a 31-bit linear congruential generator seeded with seed + 97·n + 1. */
export function seededShuffle(n: number, seed: number): number[] {
  const order = Array.from({ length: n }, (_, i) => i);
  let state = (seed + 97 * n + 1) | 0;
  const draw = (): number => {
    // Math.imul keeps the exact low 32 bits of the product, so the sequence does not depend on float rounding.
    state = (Math.imul(state, 1103515245) + 12345) & MASK_31;
    return state / MASK_31;
  };
  for (let f = n - 1; f >= 1; f--) {
    // A draw of exactly 1 would pick f + 1, one past the end: clamp it to f.
    const j = Math.min(f, Math.floor(draw() * (f + 1)));
    const tmp = order[f]!;
    order[f] = order[j]!;
    order[j] = tmp;
  }
  return order;
}

/** The two column orders of a match board. */
export interface MatchBoard {
  left: number[];
  right: number[];
}

const sameOrder = (a: readonly number[], b: readonly number[]) => a.every((v, i) => v === b[i]);

/** Moves the first element to the end: always a different order when there are at least two elements. */
const rotate = (order: readonly number[]): number[] => [...order.slice(1), order[0]!];

/**
 * The board of run `run` for n pairs: left order from seed 2·run, right order from seed 2·run + 1. The seeded
 * shuffle can give the same pair of orders for two runs in a row (often with 2 to 5 pairs), which would show the
 * child the very board "Intentar otra vez" was meant to change; the right column is then rotated by one, which
 * always differs once there are two pairs. One pair has only one board.
 */
export function matchBoard(n: number, run: number): MatchBoard {
  let previous: MatchBoard | null = null;
  let board: MatchBoard = { left: [], right: [] };
  for (let r = 0; r <= run; r++) {
    board = { left: seededShuffle(n, 2 * r), right: seededShuffle(n, 2 * r + 1) };
    if (previous && n >= 2 && sameOrder(board.left, previous.left) && sameOrder(board.right, previous.right)) {
      board = { left: board.left, right: rotate(board.right) };
    }
    previous = board;
  }
  return board;
}
