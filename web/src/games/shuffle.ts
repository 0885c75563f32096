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
