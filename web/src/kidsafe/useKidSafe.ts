// The page's kid-safe state: applies the mode, reports activity (at most every 5 s), intercepts and reports
// leaving shortcuts, and follows the host's inactivity warning and session end. An ended session and a running
// countdown are remembered for the tab, so a reload or a crash of the web process brings them back.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { errorText, isDesktopShell, listen, type Unlisten } from '../shared/host';
import {
  kidSafeApply,
  kidSafeGetMode,
  kidSafeReportShortcut,
  kidSafeResetInactivity,
  type KidSafeApplyArgs,
  type KidSafeMode,
} from './commands';
import { restoreSessionMemory, writeSessionMemory } from './sessionMemory';
import { shortcutName, shouldIntercept } from './shortcuts';

export const ACTIVITY_THROTTLE_MS = 5000;
/**
 * How long after the countdown's end the page waits for the host's session end before ending the session
 * itself (the event can be lost while a reloaded page is not listening yet).
 */
export const SESSION_END_GRACE_MS = 5000;
const ACTIVITY_EVENTS = ['pointermove', 'mousedown', 'keydown', 'touchstart', 'wheel'] as const;

export type KidSafeStatus = 'inactive' | 'applying' | 'active' | 'error';

export interface InactivityWarning {
  countdownSeconds: number;
  inactivityMinutes: number;
}

export interface KidSafeState {
  mode: KidSafeMode | null;
  status: KidSafeStatus;
  error: string | null;
  inactivityWarning: InactivityWarning | null;
  sessionEndedReason: string | null;
}

export interface KidSafe extends KidSafeState {
  /** Applies a mode; rejects with the host's text after recording it as `error`. */
  apply(args: KidSafeApplyArgs): Promise<void>;
  /** Reports activity to the host's watchdog (throttled to one report every 5 s). */
  keepAlive(): void;
  clearSessionEnd(): void;
}

interface KidSafeEventPayload {
  event_type?: string;
  payload?: { countdown_seconds?: number; inactivity_minutes?: number } | null;
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function warningFromEvent(event: KidSafeEventPayload | null): InactivityWarning | null {
  if (!event || event.event_type !== 'inactivity_warning') return null;
  const p = event.payload ?? {};
  return {
    countdownSeconds: numberOr(p.countdown_seconds, 30),
    inactivityMinutes: numberOr(p.inactivity_minutes, 5),
  };
}

const INITIAL: KidSafeState = {
  mode: null,
  status: 'inactive',
  error: null,
  inactivityWarning: null,
  sessionEndedReason: null,
};

export function useKidSafe(): KidSafe {
  const [restored] = useState(() => (isDesktopShell() ? restoreSessionMemory(Date.now()) : null));
  const [state, setState] = useState<KidSafeState>(() => ({
    ...INITIAL,
    sessionEndedReason: restored?.sessionEndedReason ?? null,
    inactivityWarning: restored?.inactivityWarning ?? null,
  }));
  const modeRef = useRef<KidSafeMode | null>(null);
  // Monotonic milliseconds (performance.now): a wall clock set backwards must not silence activity reports.
  const lastActivityRef = useRef(Number.NEGATIVE_INFINITY);
  // Wall-clock end of the running countdown (wall clock, because it must mean the same after a reload).
  const deadlineRef = useRef<number | null>(restored?.deadlineMs ?? null);

  const setMode = (mode: KidSafeMode | null) => {
    modeRef.current = mode;
    setState((s) => ({ ...s, mode }));
  };

  const keepAlive = useCallback(() => {
    if (!isDesktopShell()) return;
    const mode = modeRef.current;
    if (mode === null || mode === 'off') return;
    const now = performance.now();
    if (now - lastActivityRef.current < ACTIVITY_THROTTLE_MS) return;
    lastActivityRef.current = now;
    setState((s) => (s.inactivityWarning ? { ...s, inactivityWarning: null } : s));
    kidSafeResetInactivity().catch((e: unknown) =>
      console.warn('[useKidSafe] kidSafeResetInactivity failed (expected when mode is off or window is closing):', e),
    );
  }, []);

  const apply = useCallback(async (args: KidSafeApplyArgs) => {
    if (!isDesktopShell()) {
      setMode(args.mode);
      return;
    }
    setState((s) => ({ ...s, status: 'applying', error: null }));
    try {
      await kidSafeApply(args);
    } catch (e) {
      setState((s) => ({ ...s, status: 'error', error: errorText(e) }));
      throw e;
    }
    modeRef.current = args.mode;
    lastActivityRef.current = performance.now();
    setState((s) => ({
      ...s,
      mode: args.mode,
      status: 'active',
      error: null,
      sessionEndedReason: null,
      inactivityWarning: null,
    }));
  }, []);

  const clearSessionEnd = useCallback(() => {
    setState((s) => ({ ...s, sessionEndedReason: null, inactivityWarning: null }));
  }, []);

  // Host mode and events.
  useEffect(() => {
    if (!isDesktopShell()) return;
    let disposed = false;
    const unlistens: Unlisten[] = [];
    kidSafeGetMode()
      .then((mode) => {
        if (!disposed && mode) setMode(mode);
      })
      .catch((e: unknown) => console.warn('[useKidSafe] kid_safe_get_mode falló:', e));
    const subscribe = <T>(event: string, handler: (payload: T) => void) =>
      listen<T>(event, handler)
        .then((stop) => (disposed ? stop() : unlistens.push(stop)))
        .catch((e: unknown) => console.warn(`[useKidSafe] no se pudo escuchar ${event}:`, e));
    void subscribe<KidSafeEventPayload | null>('kid_safe:event', (event) => {
      const warning = warningFromEvent(event);
      if (!warning) return;
      deadlineRef.current = Date.now() + warning.countdownSeconds * 1000;
      setState((s) => ({ ...s, inactivityWarning: warning }));
    });
    void subscribe<unknown>('kid_safe:session_end', (reason) => {
      const text = typeof reason === 'string' && reason !== '' ? reason : 'inactivity';
      setState((s) => ({ ...s, inactivityWarning: null, sessionEndedReason: text }));
    });
    return () => {
      disposed = true;
      for (const stop of unlistens) stop();
    };
  }, []);

  // Remember what a reload must bring back.
  const { sessionEndedReason, inactivityWarning } = state;
  useEffect(() => {
    if (!isDesktopShell()) return;
    const deadline = deadlineRef.current;
    writeSessionMemory({
      sessionEndedReason,
      warning:
        inactivityWarning && deadline !== null
          ? {
              countdownSeconds: inactivityWarning.countdownSeconds,
              inactivityMinutes: inactivityWarning.inactivityMinutes,
              deadlineMs: deadline,
            }
          : null,
    });
  }, [sessionEndedReason, inactivityWarning]);

  // A countdown that ran out without the host's session end reaching this page ends the session here: the
  // safe side is the adult gate, never the child home.
  useEffect(() => {
    if (!inactivityWarning || deadlineRef.current === null) return;
    const wait = Math.max(0, deadlineRef.current - Date.now()) + SESSION_END_GRACE_MS;
    const timer = setTimeout(() => {
      setState((s) =>
        s.inactivityWarning === inactivityWarning
          ? { ...s, inactivityWarning: null, sessionEndedReason: 'inactivity' }
          : s,
      );
    }, wait);
    return () => clearTimeout(timer);
  }, [inactivityWarning]);

  // Activity and shortcuts, observed in the capture phase before the page's own handlers.
  useEffect(() => {
    if (!isDesktopShell()) return;
    const onActivity = () => keepAlive();
    const onKeyDown = (e: KeyboardEvent) => {
      const name = shortcutName(e);
      if (!shouldIntercept(modeRef.current, name)) return;
      e.preventDefault();
      e.stopPropagation();
      e.stopImmediatePropagation();
      kidSafeReportShortcut(name!).catch((err: unknown) =>
        console.warn(
          '[useKidSafe] kidSafeReportShortcut failed (expected when mode is off or window is closing):',
          err,
        ),
      );
    };
    // Activity first: an intercepted shortcut still counts as the child being there.
    for (const type of ACTIVITY_EVENTS) window.addEventListener(type, onActivity, { capture: true, passive: true });
    window.addEventListener('keydown', onKeyDown, { capture: true });
    return () => {
      window.removeEventListener('keydown', onKeyDown, { capture: true });
      for (const type of ACTIVITY_EVENTS) window.removeEventListener(type, onActivity, { capture: true });
    };
  }, [keepAlive]);

  return useMemo(() => ({ ...state, apply, keepAlive, clearSessionEnd }), [state, apply, keepAlive, clearSessionEnd]);
}
