import { act, fireEvent, renderHook } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { SESSION_MEMORY_KEY } from './sessionMemory';
import { SESSION_END_GRACE_MS, useKidSafe } from './useKidSafe';

async function flush() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

async function renderKidSafe() {
  const hook = renderHook(() => useKidSafe());
  await flush();
  return hook;
}

describe('useKidSafe in the desktop shell', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost({ kid_safe_get_mode: () => null });
  });
  afterEach(() => vi.useRealTimers());

  it('asks the host for the mode and subscribes to both events; unmount unsubscribes', async () => {
    host.responders.set('kid_safe_get_mode', () => 'soft');
    const { result, unmount } = await renderKidSafe();
    expect(result.current.mode).toBe('soft');
    expect(host.listenerCount('kid_safe:event')).toBe(1);
    expect(host.listenerCount('kid_safe:session_end')).toBe(1);
    unmount();
    // Preact 11 runs effect cleanups of an unmounted tree after the next paint.
    await new Promise((r) => setTimeout(r, 50));
    expect(host.listenerCount('kid_safe:event')).toBe(0);
    expect(host.listenerCount('kid_safe:session_end')).toBe(0);
  });

  it('applies with the host argument shape and records success or failure', async () => {
    const { result } = await renderKidSafe();
    await act(() => result.current.apply({ mode: 'strict' }));
    expect(host.callsOf('kid_safe_apply')).toEqual([
      { args: { mode: 'strict', allowlist: [], inactivity_minutes: null } },
    ]);
    expect(result.current).toMatchObject({ mode: 'strict', status: 'active', error: null });

    host.responders.set('kid_safe_apply', () => {
      throw 'inactivity_minutes inválido: 31 (debe estar entre 1 y 30 — regla #88)';
    });
    let thrown: unknown;
    await act(async () => {
      await result.current.apply({ mode: 'soft', inactivityMinutes: 31 }).catch((e: unknown) => {
        thrown = e;
      });
    });
    expect(thrown).toContain('regla #88');
    expect(result.current).toMatchObject({ mode: 'strict', status: 'error' });
    expect(result.current.error).toContain('regla #88');
  });

  it.each([
    ['soft', { key: 'q', metaKey: true }, 'Cmd+Q'],
    ['soft', { key: 'Tab', metaKey: true }, null],
    ['strict', { key: 'q', metaKey: true }, 'Cmd+Q'],
    ['strict', { key: 'Tab', metaKey: true }, 'Cmd+Tab'],
    ['strict', { key: 'd', metaKey: true }, 'Win+D'],
    ['strict', { key: 'r', metaKey: true, ctrlKey: true }, 'Cmd+R'],
    ['strict', { key: 'a' }, null],
    ['off', { key: 'q', metaKey: true }, null],
  ] as const)('mode %s, key %o → reported %s', async (mode, keys, reported) => {
    host.responders.set('kid_safe_get_mode', () => mode);
    await renderKidSafe();
    const pageHandler = vi.fn();
    document.body.addEventListener('keydown', pageHandler);
    const notCancelled = fireEvent.keyDown(document.body, keys);
    await flush();
    document.body.removeEventListener('keydown', pageHandler);
    expect(host.callsOf('kid_safe_report_shortcut')).toEqual(reported ? [{ shortcut: reported }] : []);
    expect(notCancelled).toBe(reported === null);
    expect(pageHandler).toHaveBeenCalledTimes(reported === null ? 1 : 0);
  });

  it('reads the mode live: a new apply changes interception without re-registering', async () => {
    const { result } = await renderKidSafe();
    fireEvent.keyDown(document.body, { key: 'Tab', altKey: true });
    await act(() => result.current.apply({ mode: 'soft' }));
    fireEvent.keyDown(document.body, { key: 'Tab', altKey: true });
    await act(() => result.current.apply({ mode: 'strict' }));
    fireEvent.keyDown(document.body, { key: 'Tab', altKey: true });
    await flush();
    expect(host.callsOf('kid_safe_report_shortcut')).toEqual([{ shortcut: 'Alt+Tab' }]);
  });

  /** Strict mode on a virtual clock, with one activity reported 6 s in; answers the count of reports. */
  async function strictAfterFirstReport() {
    vi.useFakeTimers({ toFake: ['Date', 'performance'], now: 1_000_000 });
    const { result } = await renderKidSafe();
    await act(() => result.current.apply({ mode: 'strict' }));
    const resets = () => host.callsOf('kid_safe_reset_inactivity').length;
    vi.advanceTimersByTime(6000);
    fireEvent.pointerMove(document.body);
    expect(resets()).toBe(1);
    return resets;
  }

  it('reports activity at most once every 5 s', async () => {
    const resets = await strictAfterFirstReport();
    vi.advanceTimersByTime(3000); // 3 s later
    fireEvent.pointerMove(document.body);
    fireEvent.mouseDown(document.body);
    fireEvent.wheel(document.body);
    expect(resets()).toBe(1);
    vi.advanceTimersByTime(3000); // 6 s after the report
    fireEvent.keyDown(document.body, { key: 'a' });
    expect(resets()).toBe(2);
    vi.advanceTimersByTime(6000);
    fireEvent.touchStart(document.body);
    expect(resets()).toBe(3);
  });

  it('the first activity right after the page started is reported', async () => {
    vi.useFakeTimers({ toFake: ['performance'] });
    host.responders.set('kid_safe_get_mode', () => 'strict');
    await renderKidSafe();
    fireEvent.pointerMove(document.body);
    expect(host.callsOf('kid_safe_reset_inactivity')).toHaveLength(1);
  });

  it('a wall clock set backwards or forwards does not change the throttle', async () => {
    const resets = await strictAfterFirstReport();
    vi.setSystemTime(1_000_000 - 3_600_000); // the clock goes back an hour
    vi.advanceTimersByTime(6000);
    fireEvent.pointerMove(document.body);
    expect(resets()).toBe(2);
    vi.setSystemTime(Date.now() + 86_400_000); // and a day forwards: still at most one report per 5 s
    fireEvent.pointerMove(document.body);
    expect(resets()).toBe(2);
  });

  it('sends no activity while the mode is unknown or off', async () => {
    const { result } = await renderKidSafe();
    fireEvent.pointerMove(document.body);
    result.current.keepAlive();
    host.responders.set('kid_safe_get_mode', () => 'off');
    expect(host.callsOf('kid_safe_reset_inactivity')).toEqual([]);
  });

  it('follows the inactivity warning and clears it on activity', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'performance'], now: 5_000_000 });
    const { result } = await renderKidSafe();
    await act(() => result.current.apply({ mode: 'strict' }));
    act(() =>
      host.emit('kid_safe:event', {
        event_type: 'inactivity_warning',
        ts_unix_ms: 1,
        mode: 'strict',
        payload: { countdown_seconds: 20, inactivity_minutes: 7 },
      }),
    );
    expect(result.current.inactivityWarning).toEqual({ countdownSeconds: 20, inactivityMinutes: 7 });
    act(() => host.emit('kid_safe:event', { event_type: 'shortcut_blocked', payload: {} }));
    expect(result.current.inactivityWarning).not.toBeNull();
    act(() => host.emit('kid_safe:event', { event_type: 'inactivity_warning', payload: {} }));
    expect(result.current.inactivityWarning).toEqual({ countdownSeconds: 30, inactivityMinutes: 5 });
    vi.advanceTimersByTime(10_000);
    act(() => void fireEvent.pointerMove(document.body));
    expect(result.current.inactivityWarning).toBeNull();
  });

  it.each([
    ['inactivity', 'inactivity'],
    ['', 'inactivity'],
    [null, 'inactivity'],
    ['host_closed', 'host_closed'],
  ])('session end %o → reason %s, cleared by clearSessionEnd', async (payload, reason) => {
    const { result } = await renderKidSafe();
    act(() => host.emit('kid_safe:event', { event_type: 'inactivity_warning', payload: {} }));
    act(() => host.emit('kid_safe:session_end', payload));
    expect(result.current.sessionEndedReason).toBe(reason);
    expect(result.current.inactivityWarning).toBeNull();
    act(() => result.current.clearSessionEnd());
    expect(result.current.sessionEndedReason).toBeNull();
  });

  it('only warns when host calls fail', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    host.responders.set('kid_safe_get_mode', () => {
      throw 'boom';
    });
    host.responders.set('kid_safe_report_shortcut', () => {
      throw 'closing';
    });
    host.responders.set('kid_safe_reset_inactivity', () => {
      throw 'kid_safe no aplicado todavía';
    });
    const { result } = await renderKidSafe();
    await act(() => result.current.apply({ mode: 'strict' }));
    fireEvent.keyDown(document.body, { key: 'q', metaKey: true });
    vi.useFakeTimers({ toFake: ['Date', 'performance'] });
    vi.advanceTimersByTime(60_000);
    fireEvent.pointerMove(document.body);
    await flush();
    const texts = warn.mock.calls.map((c) => String(c[0]));
    expect(texts).toContain(
      '[useKidSafe] kidSafeReportShortcut failed (expected when mode is off or window is closing):',
    );
    expect(texts).toContain(
      '[useKidSafe] kidSafeResetInactivity failed (expected when mode is off or window is closing):',
    );
    warn.mockRestore();
  });
});

describe('useKidSafe across a reload of the page', () => {
  let host: FakeHost;
  beforeEach(() => {
    sessionStorage.clear();
    host = installFakeHost({ kid_safe_get_mode: () => 'strict' });
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'performance'], now: 50_000_000 });
  });
  afterEach(() => {
    vi.useRealTimers();
    sessionStorage.clear();
  });

  /** A reload: the page's state is gone, the tab's storage stays. */
  async function reload(hook: { unmount(): void }) {
    hook.unmount();
    return renderKidSafe();
  }

  const warn = (countdown: number) =>
    act(() =>
      host.emit('kid_safe:event', {
        event_type: 'inactivity_warning',
        payload: { countdown_seconds: countdown, inactivity_minutes: 5 },
      }),
    );

  it('an ended session comes back after a reload and goes away with the next apply', async () => {
    let hook = await renderKidSafe();
    act(() => host.emit('kid_safe:session_end', 'inactivity'));
    hook = await reload(hook);
    expect(hook.result.current.sessionEndedReason).toBe('inactivity');
    await act(() => hook.result.current.apply({ mode: 'strict' }));
    hook = await reload(hook);
    expect(hook.result.current.sessionEndedReason).toBeNull();
  });

  it.each([
    // seconds between the warning and the reload → what the reloaded page shows
    [0, { countdownSeconds: 30 }, null],
    [12, { countdownSeconds: 18 }, null],
    [29.5, { countdownSeconds: 1 }, null],
    [30, null, 'inactivity'],
    [600, null, 'inactivity'],
  ] as const)('a countdown reloaded after %s s → warning %o, session end %o', async (after, warning, ended) => {
    let hook = await renderKidSafe();
    warn(30);
    vi.advanceTimersByTime(after * 1000);
    hook = await reload(hook);
    expect(hook.result.current.inactivityWarning).toEqual(warning && { ...warning, inactivityMinutes: 5 });
    expect(hook.result.current.sessionEndedReason).toBe(ended);
  });

  it('activity during the countdown is remembered too: the reloaded page shows no warning', async () => {
    let hook = await renderKidSafe();
    warn(30);
    vi.advanceTimersByTime(6000);
    act(() => void fireEvent.pointerMove(document.body));
    hook = await reload(hook);
    vi.advanceTimersByTime(60_000);
    expect(hook.result.current.inactivityWarning).toBeNull();
    expect(hook.result.current.sessionEndedReason).toBeNull();
  });

  it('a countdown whose session end never reaches the page ends the session after a short grace', async () => {
    const { result } = await renderKidSafe();
    warn(30);
    act(() => void vi.advanceTimersByTime(30_000 + SESSION_END_GRACE_MS - 1));
    expect(result.current.sessionEndedReason).toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(result.current).toMatchObject({ sessionEndedReason: 'inactivity', inactivityWarning: null });
  });

  it('a stored record that is not ours is ignored', async () => {
    sessionStorage.setItem(SESSION_MEMORY_KEY, '{"warning":{"deadlineMs":"x"}}');
    const { result } = await renderKidSafe();
    expect(result.current).toMatchObject({ sessionEndedReason: null, inactivityWarning: null });
    sessionStorage.setItem(SESSION_MEMORY_KEY, 'no es json');
    const again = await renderKidSafe();
    expect(again.result.current.sessionEndedReason).toBeNull();
  });
});

describe('useKidSafe outside the desktop shell', () => {
  it('makes no host call and apply only records the mode', async () => {
    const { result } = await renderKidSafe();
    await act(() => result.current.apply({ mode: 'strict' }));
    expect(result.current.mode).toBe('strict');
    const notCancelled = fireEvent.keyDown(document.body, { key: 'q', metaKey: true });
    expect(notCancelled).toBe(true);
    expect(window.__KORVIK__).toBeUndefined();
  });
});
