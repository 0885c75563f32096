// Applies one text message of the voice link to the session state. Pure: side effects the controller must
// perform come back as a list of actions.
import { reduceStage } from './stage';
import type { TranscriptTurn, VoiceSessionState } from './types';
import { isRecord } from '../shared/wire';
import { LIMITS, validateDirectorMessage, validateLessonStep } from './validate';

export type DispatchAction = 'close_link_normally' | 'schedule_tier_clear' | 'session_ready';

export interface DispatchResult {
  state: VoiceSessionState;
  actions: DispatchAction[];
}

/** Turns kept in the transcript; the screen shows the last six, so older ones only cost memory. */
export const TRANSCRIPT_CAP = 100;

/** Appends a turn, dropping the oldest beyond the cap: each message copies at most TRANSCRIPT_CAP turns. */
function appendTurn(transcript: readonly TranscriptTurn[], turn: TranscriptTurn): readonly TranscriptTurn[] {
  const kept =
    transcript.length >= TRANSCRIPT_CAP ? transcript.slice(transcript.length - TRANSCRIPT_CAP + 1) : transcript;
  return [...kept, { ...turn, text: turn.text.slice(0, LIMITS.longText) }];
}

function isNonBlank(text: unknown): text is string {
  return typeof text === 'string' && text.trim().length > 0;
}

/** Text messages longer than this are ignored unread: no valid message comes near it. */
export const MAX_TEXT_MESSAGE_CHARS = 256 * 1024;

function parse(text: string): Record<string, unknown> | null {
  if (text.length > MAX_TEXT_MESSAGE_CHARS) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

/** `now` is the arrival time in milliseconds since the epoch (transcript timestamps). */
export function dispatchText(state: VoiceSessionState, text: string, now: number): DispatchResult {
  const unchanged = { state, actions: [] };
  const m = parse(text);
  if (m === null) return unchanged;

  const director = validateDirectorMessage(m);
  if (director !== null) {
    const directorStage = reduceStage(state.directorStage, director);
    return directorStage === state.directorStage ? unchanged : { state: { ...state, directorStage }, actions: [] };
  }

  switch (m.type) {
    case 'lesson_step': {
      const lessonStep = validateLessonStep(m);
      return lessonStep ? { state: { ...state, lessonStep }, actions: [] } : unchanged;
    }
    case 'session_ready':
      return {
        state: {
          ...state,
          status: 'listening',
          sessionId: typeof m.session_id === 'string' ? m.session_id : state.sessionId,
        },
        actions: ['session_ready'],
      };
    case 'turn_complete': {
      const transcript = isNonBlank(m.text)
        ? appendTurn(state.transcript, { role: 'assistant', text: m.text, timestamp: now })
        : state.transcript;
      return { state: { ...state, status: 'listening', isSpeaking: false, transcript }, actions: [] };
    }
    case 'transcription':
      if (!isNonBlank(m.text)) return unchanged;
      return {
        state: { ...state, transcript: appendTurn(state.transcript, { role: 'child', text: m.text, timestamp: now }) },
        actions: [],
      };
    case 'retrieve_tier_used':
      if (!Array.isArray(m.tiers)) return unchanged;
      return {
        state: { ...state, activeTiers: m.tiers.filter((t): t is string => typeof t === 'string') },
        actions: ['schedule_tier_clear'],
      };
    case 'session_resumed':
    case 'korvik_paused':
      return { state: { ...state, status: 'listening', isSpeaking: false }, actions: [] };
    case 'error':
      if (m.detail === 'idle_timeout') {
        return { state: { ...state, status: 'ended', isSpeaking: false }, actions: ['close_link_normally'] };
      }
      return {
        state: {
          ...state,
          status: 'error',
          isSpeaking: false,
          errorDetail: typeof m.detail === 'string' ? m.detail : 'error',
        },
        actions: [],
      };
    default:
      return unchanged;
  }
}

/**
 * How a close code of the voice link changes the state. A session already in error keeps its error: the
 * service's "error" message is usually followed by a normal close, which must not turn it into a normal end.
 */
export function applyClose(state: VoiceSessionState, code: number): VoiceSessionState {
  const quiet = { ...state, isSpeaking: false };
  if (state.status === 'error') return quiet;
  switch (code) {
    case 1000:
    case 4000:
      return { ...quiet, status: 'ended' };
    case 4002:
      return { ...quiet, status: 'error', errorDetail: 'frame_timeout' };
    case 4003:
      return { ...quiet, status: 'error', errorDetail: 'auth_invalid' };
    case 4029:
      return { ...quiet, status: 'error', errorDetail: 'rate_limited' };
    case 1001:
      return quiet;
    default:
      return { ...quiet, status: 'error' };
  }
}
