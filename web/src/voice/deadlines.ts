// The voice link's deadlines. End-to-end runs of the local build may shorten them through one page setting, so a
// fault test need not wait the real 20 s and 60 s; any other build, and any value out of range, keeps the real ones.

/** The service must answer "auth" with "session_ready" within this time, or the lesson ends in error. */
export const SESSION_READY_DEADLINE_MS = 20_000;
/** Once the lesson runs, the service going silent this long ends it in error (unless it waits on the child). */
export const SERVICE_SILENCE_DEADLINE_MS = 60_000;

export interface VoiceDeadlines {
  sessionReadyMs: number;
  serviceSilenceMs: number;
}

export const REAL_DEADLINES: VoiceDeadlines = Object.freeze({
  sessionReadyMs: SESSION_READY_DEADLINE_MS,
  serviceSilenceMs: SERVICE_SILENCE_DEADLINE_MS,
});

/** Local-storage key of the shortened deadlines (JSON {"sessionReadyMs": n, "serviceSilenceMs": n}). */
export const TEST_DEADLINES_KEY = 'korvik.pruebas.plazosVoz';
/** The only build whose page reads the setting: the one wired to the local stand-ins. */
const TEST_PROFILE = 'local';
const MIN_TEST_DEADLINE_MS = 500;

function shortened(value: unknown, real: number): number {
  return typeof value === 'number' && Number.isInteger(value) && value >= MIN_TEST_DEADLINE_MS && value <= real
    ? value
    : real;
}

/** The deadlines for this build (`profileName`) given the stored setting (`stored`, null when absent). */
export function voiceDeadlines(profileName: string, stored: string | null): VoiceDeadlines {
  if (profileName !== TEST_PROFILE || stored === null) return REAL_DEADLINES;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return REAL_DEADLINES;
  }
  if (parsed === null || typeof parsed !== 'object') return REAL_DEADLINES;
  const wanted = parsed as Record<string, unknown>;
  return {
    sessionReadyMs: shortened(wanted.sessionReadyMs, SESSION_READY_DEADLINE_MS),
    serviceSilenceMs: shortened(wanted.serviceSilenceMs, SERVICE_SILENCE_DEADLINE_MS),
  };
}

function storedSetting(): string | null {
  try {
    return globalThis.localStorage?.getItem(TEST_DEADLINES_KEY) ?? null;
  } catch {
    return null;
  }
}

/** The deadlines of the running page, read when a lesson opens. */
export function pageVoiceDeadlines(profileName: string): VoiceDeadlines {
  return profileName === TEST_PROFILE ? voiceDeadlines(profileName, storedSetting()) : REAL_DEADLINES;
}
