// What of the kid-safe state must outlive the page: an ended session and a running inactivity countdown.
// A reload or a crash of the web process starts the page afresh; without this the child would land back on
// the child home, past the adult gate that guards the session-ended screen. Kept in the tab's own storage,
// so it lives exactly as long as the window.

export const SESSION_MEMORY_KEY = 'korvik:kid-safe-session';

export interface RememberedWarning {
  countdownSeconds: number;
  inactivityMinutes: number;
  /** Wall-clock time (ms since the epoch) at which the host's countdown runs out. */
  deadlineMs: number;
}

export interface SessionMemory {
  sessionEndedReason: string | null;
  warning: RememberedWarning | null;
}

export interface RestoredSession {
  sessionEndedReason: string | null;
  inactivityWarning: { countdownSeconds: number; inactivityMinutes: number } | null;
  /** Deadline of the restored countdown, when one is running. */
  deadlineMs: number | null;
}

const NOTHING: RestoredSession = { sessionEndedReason: null, inactivityWarning: null, deadlineMs: null };

function storage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.sessionStorage : null;
  } catch {
    return null;
  }
}

export function writeSessionMemory(memory: SessionMemory): void {
  const store = storage();
  if (!store) return;
  try {
    if (memory.sessionEndedReason === null && memory.warning === null) store.removeItem(SESSION_MEMORY_KEY);
    else store.setItem(SESSION_MEMORY_KEY, JSON.stringify(memory));
  } catch {
    // A full or refused storage only loses what a reload would have restored.
  }
}

function readRaw(): string | null {
  try {
    return storage()?.getItem(SESSION_MEMORY_KEY) ?? null;
  } catch {
    return null;
  }
}

function parse(raw: string | null): SessionMemory | null {
  if (raw === null) return null;
  try {
    const value = JSON.parse(raw) as Partial<SessionMemory> | null;
    if (!value || typeof value !== 'object') return null;
    const reason = typeof value.sessionEndedReason === 'string' ? value.sessionEndedReason : null;
    const w = value.warning;
    const warning =
      w &&
      typeof w === 'object' &&
      Number.isFinite(w.deadlineMs) &&
      Number.isFinite(w.countdownSeconds) &&
      Number.isFinite(w.inactivityMinutes)
        ? { deadlineMs: w.deadlineMs, countdownSeconds: w.countdownSeconds, inactivityMinutes: w.inactivityMinutes }
        : null;
    return { sessionEndedReason: reason, warning };
  } catch {
    return null;
  }
}

/**
 * The state to start the page with, at wall-clock time `nowMs`. A countdown whose deadline has passed means the
 * host ended the session while no page was listening, so it comes back as an ended session.
 */
export function restoreSessionMemory(nowMs: number): RestoredSession {
  const memory = parse(readRaw());
  if (!memory) return NOTHING;
  if (memory.sessionEndedReason !== null) return { ...NOTHING, sessionEndedReason: memory.sessionEndedReason };
  if (memory.warning === null) return NOTHING;
  const { deadlineMs, countdownSeconds, inactivityMinutes } = memory.warning;
  // Never longer than the host's own countdown, whatever the wall clock did meanwhile.
  const remaining = Math.min(countdownSeconds, Math.ceil((deadlineMs - nowMs) / 1000));
  if (remaining <= 0) return { ...NOTHING, sessionEndedReason: 'inactivity' };
  return {
    sessionEndedReason: null,
    inactivityWarning: { countdownSeconds: remaining, inactivityMinutes },
    deadlineMs: Math.min(deadlineMs, nowMs + countdownSeconds * 1000),
  };
}
