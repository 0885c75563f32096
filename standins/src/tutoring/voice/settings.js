// @ts-check
// Tunable behaviour of the voice link. Tests change these through the control API; the demo takes
// the defaults or the KORVIK_VOICE_* variables.
import { GAME_TYPES } from './games.js';
import { LESSON_VARIANTS } from './lesson-variants.js';

export const DEFAULT_VOICE_SETTINGS = Object.freeze({
  frame_timeout_ms: 10_000,
  auth_timeout_ms: 10_000,
  rate_limited: false,
  pace: 'realtime',
  chunk_ms: 30,
  answer_wait_ms: 15_000,
  quiz_wait_ms: 30_000,
  enrichment_wait_ms: 120_000,
  timestamp_chunks: false,
  speech_threshold: 500,
  end_silence_ms: 700,
  game_type: 'drag-drop',
  lesson: 'full',
});

const RANGES = {
  frame_timeout_ms: [0, 3_600_000],
  auth_timeout_ms: [1, 3_600_000],
  chunk_ms: [20, 40],
  answer_wait_ms: [0, 3_600_000],
  quiz_wait_ms: [0, 3_600_000],
  enrichment_wait_ms: [0, 3_600_000],
  speech_threshold: [1, 32_767],
  end_silence_ms: [20, 10_000],
};

/** Applies `changes` to `settings`; answers an error text for the first invalid value, or null. */
export function applyVoiceSettings(settings, changes) {
  for (const [key, value] of Object.entries(changes ?? {})) {
    if (!(key in DEFAULT_VOICE_SETTINGS)) return `Ajuste desconocido: ${key}`;
    if (key in RANGES) {
      const [min, max] = RANGES[key];
      if (!Number.isInteger(value) || value < min || value > max)
        return `${key} debe ser un entero de ${min} a ${max}.`;
    } else if (key === 'pace') {
      if (!['realtime', 'fast'].includes(value)) return 'pace debe ser "realtime" o "fast".';
    } else if (key === 'lesson') {
      if (!LESSON_VARIANTS.includes(value)) return `lesson debe ser uno de ${LESSON_VARIANTS.join(', ')}.`;
    } else if (key === 'game_type') {
      if (!GAME_TYPES.includes(value)) return `game_type debe ser uno de ${GAME_TYPES.join(', ')}.`;
    } else if (typeof value !== 'boolean') {
      return `${key} debe ser true o false.`;
    }
  }
  Object.assign(settings, changes);
  return null;
}

export function voiceSettingsFromEnv(env = process.env) {
  const settings = { ...DEFAULT_VOICE_SETTINGS };
  const changes = {};
  const num = (name, key) => {
    if (env[name] !== undefined && env[name] !== '') changes[key] = Number(env[name]);
  };
  num('KORVIK_VOICE_FRAME_TIMEOUT_MS', 'frame_timeout_ms');
  num('KORVIK_VOICE_ANSWER_WAIT_MS', 'answer_wait_ms');
  num('KORVIK_VOICE_QUIZ_WAIT_MS', 'quiz_wait_ms');
  num('KORVIK_VOICE_ENRICHMENT_WAIT_MS', 'enrichment_wait_ms');
  if (env.KORVIK_VOICE_PACE) changes.pace = env.KORVIK_VOICE_PACE;
  if (env.KORVIK_VOICE_TIMESTAMP_CHUNKS)
    changes.timestamp_chunks = ['1', 'true'].includes(env.KORVIK_VOICE_TIMESTAMP_CHUNKS);
  if (env.KORVIK_VOICE_GAME_TYPE) changes.game_type = env.KORVIK_VOICE_GAME_TYPE;
  if (env.KORVIK_VOICE_LESSON) changes.lesson = env.KORVIK_VOICE_LESSON;
  const problem = applyVoiceSettings(settings, changes);
  if (problem) throw new Error(problem);
  return settings;
}
