// @ts-check
// Time seam: servers take a clock so that tests can move expiry times without waiting.
export const systemClock = { now: () => Date.now() };

/** A clock that only moves when told to. */
export function manualClock(start = Date.UTC(2026, 0, 15, 15, 0, 0)) {
  let now = start;
  return {
    now: () => now,
    advance(ms) {
      now += ms;
    },
    set(ms) {
      now = ms;
    },
  };
}

/** Epoch milliseconds with sub-millisecond resolution, for receive and send timestamps. */
export function preciseNow() {
  return performance.timeOrigin + performance.now();
}
