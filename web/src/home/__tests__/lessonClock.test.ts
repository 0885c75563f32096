import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserClock } from '../useLessonFlow';

afterEach(() => vi.useRealTimers());

describe('lesson clock', () => {
  it('keeps counting forwards when the wall clock is set back or ahead', () => {
    vi.useFakeTimers({ toFake: ['Date', 'performance'], now: 1_000_000 });
    const start = browserClock.now();
    vi.advanceTimersByTime(10_000);
    vi.setSystemTime(1_000_000 - 3_600_000);
    expect(browserClock.now() - start).toBe(10_000);
    vi.setSystemTime(1_000_000 + 86_400_000);
    vi.advanceTimersByTime(5_000);
    expect(browserClock.now() - start).toBe(15_000);
  });
});
