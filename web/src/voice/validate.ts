// Field tests for the messages the tutoring service sends over the voice link. Each validator returns a fresh
// record holding only the fields the UI reads, or null when a field fails its test.
import { validateGameConfig } from '../games/config';
import { isRecord, type WireRecord } from '../shared/wire';
import type {
  CheckQuestion,
  DirectorMessage,
  EnrichmentMessage,
  EvaluationFeedback,
  EvaluationQuestion,
  EvaluationStartMessage,
  LessonStep,
  VisualSpec,
  WrapUpMessage,
} from './types';

export type Json = WireRecord;
export { isRecord };

/**
 * Size caps on what the service may put on screen: a message beyond them is treated as invalid (ignored), so a
 * faulty or hostile service cannot make the page lay out megabytes of text or thousands of options.
 */
export const LIMITS = {
  shortText: 300,
  longText: 2000,
  url: 4096,
  options: 8,
  /** Serialised size of a visual aid's parameters or a game's configuration. */
  configChars: 64 * 1024,
};

const fits = (value: string, max: number) => value.length <= max;

function serialisedFits(value: unknown, max: number): boolean {
  try {
    return (JSON.stringify(value) ?? '').length <= max;
  } catch {
    return false;
  }
}

/** A JSON number that is an integer and at least 0. */
export function isNonNegativeInt(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

function isInt(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value);
}

function isNonEmptyString(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

function isStringArray(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === 'string');
}

export function validateEnrichment(m: Json): EnrichmentMessage | null {
  const { kind, asset_id, title, url, step_index } = m;
  if (kind !== 'video' && kind !== 'game') return null;
  if (!isNonEmptyString(asset_id) || typeof title !== 'string' || !isNonEmptyString(url)) return null;
  if (!fits(asset_id, LIMITS.shortText) || !fits(title, LIMITS.shortText) || !fits(url, LIMITS.url)) return null;
  if (!isNonNegativeInt(step_index)) return null;
  const enrichment: EnrichmentMessage = { type: 'enrichment', kind, asset_id, title, url, step_index };
  if (kind === 'game' && m.engine === 'declarative' && serialisedFits(m.config, LIMITS.configChars)) {
    // An invalid game configuration is dropped; the enrichment is then shown by its URL.
    const config = validateGameConfig(m.config);
    if (config !== null) {
      enrichment.engine = 'declarative';
      enrichment.config = config;
    }
  }
  return enrichment;
}

function validateEvaluationStart(m: Json): EvaluationStartMessage | null {
  return isNonNegativeInt(m.total) ? { type: 'evaluation_start', total: m.total } : null;
}

function validateEvaluationQuestion(m: Json): EvaluationQuestion | null {
  const { index, total, q, options } = m;
  if (!isNonNegativeInt(index) || !isNonNegativeInt(total) || !isNonEmptyString(q)) return null;
  if (!isStringArray(options) || options.length === 0 || options.length > LIMITS.options) return null;
  if (!fits(q, LIMITS.longText) || !options.every((o) => fits(o, LIMITS.shortText))) return null;
  return { type: 'evaluation_question', index, total, q, options: [...options] };
}

function validateEvaluationFeedback(m: Json): EvaluationFeedback | null {
  const { index, correct, answer_idx, explanation } = m;
  if (!isNonNegativeInt(index) || typeof correct !== 'boolean' || !isNonNegativeInt(answer_idx)) return null;
  if (typeof explanation !== 'string' || !fits(explanation, LIMITS.longText)) return null;
  return { type: 'evaluation_feedback', index, correct, answer_idx, explanation };
}

function validateWrapUp(m: Json): WrapUpMessage | null {
  const { steps_completed, quiz_score, quiz_total } = m;
  if (!isNonNegativeInt(steps_completed) || !isNonNegativeInt(quiz_score) || !isNonNegativeInt(quiz_total)) {
    return null;
  }
  return { type: 'wrap_up', steps_completed, quiz_score, quiz_total };
}

/** A director message (enrichment, evaluation_*, wrap_up) that passes its tests, else null. */
export function validateDirectorMessage(m: Json): DirectorMessage | null {
  switch (m.type) {
    case 'enrichment':
      return validateEnrichment(m);
    case 'evaluation_start':
      return validateEvaluationStart(m);
    case 'evaluation_question':
      return validateEvaluationQuestion(m);
    case 'evaluation_feedback':
      return validateEvaluationFeedback(m);
    case 'wrap_up':
      return validateWrapUp(m);
    default:
      return null;
  }
}

function validateVisualSpec(value: unknown): VisualSpec | null {
  if (!isRecord(value) || typeof value.kind !== 'string' || !fits(value.kind, LIMITS.shortText)) return null;
  if (!serialisedFits(value, LIMITS.configChars)) return null;
  return {
    kind: value.kind,
    caption: typeof value.caption === 'string' ? value.caption : '',
    params: isRecord(value.params) ? value.params : {},
  };
}

function validateCheckQuestion(value: unknown): CheckQuestion | null {
  if (!isRecord(value)) return null;
  const { q, options, answer_idx, explanation } = value;
  if (typeof q !== 'string' || typeof explanation !== 'string') return null;
  if (!fits(q, LIMITS.longText) || !fits(explanation, LIMITS.longText)) return null;
  if (!isStringArray(options) || options.length !== 4 || !options.every((o) => fits(o, LIMITS.shortText))) return null;
  if (typeof answer_idx !== 'number' || !(answer_idx >= 0 && answer_idx <= 3)) return null;
  return { q, options: [options[0]!, options[1]!, options[2]!, options[3]!], answer_idx, explanation };
}

export function validateLessonStep(m: Json): LessonStep | null {
  const { index, total, title, phase } = m;
  if (!isInt(index) || !isInt(total) || typeof title !== 'string' || !fits(title, LIMITS.shortText)) return null;
  if (phase !== 'explain' && phase !== 'check') return null;
  return {
    index,
    total,
    title,
    phase,
    visual_spec: validateVisualSpec(m.visual_spec),
    check_question: validateCheckQuestion(m.check_question),
  };
}
