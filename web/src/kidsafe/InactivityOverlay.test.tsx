import { act, cleanup, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { InactivityOverlay } from './InactivityOverlay';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const count = () => screen.getByText(/^\d+$/).textContent;

describe('inactivity countdown', () => {
  it('follows monotonic time, whatever the wall clock does', () => {
    vi.useFakeTimers({ toFake: ['Date', 'performance', 'setInterval', 'clearInterval'], now: 1_000_000 });
    render(<InactivityOverlay warning={{ countdownSeconds: 30, inactivityMinutes: 5 }} onKeepAlive={() => {}} />);
    expect(count()).toBe('30');
    act(() => void vi.advanceTimersByTime(3000));
    expect(count()).toBe('27');
    vi.setSystemTime(1_000_000 - 3_600_000);
    act(() => void vi.advanceTimersByTime(2000));
    expect(count()).toBe('25');
    act(() => void vi.advanceTimersByTime(60_000));
    expect(count()).toBe('0');
  });

  it('a late timer does not slow it down', () => {
    vi.useFakeTimers({ toFake: ['performance', 'setInterval', 'clearInterval'] });
    render(<InactivityOverlay warning={{ countdownSeconds: 30, inactivityMinutes: 5 }} onKeepAlive={() => {}} />);
    // The page was busy for 10 s: performance.now moved on while no timer ran.
    const now = performance.now();
    vi.spyOn(performance, 'now').mockReturnValue(now + 10_000);
    act(() => void vi.advanceTimersByTime(250));
    expect(count()).toBe('20');
  });
});
