// Labels and formatters of the parent area. Inputs come straight from service records, so every function
// accepts anything and returns a printable text; unknown values are shown as they come.

import { asText } from '../shared/wire';

export { asText };

const LOCALE = 'es-CO';

const GRADE_LABELS: readonly string[] = [
  'Preescolar',
  'Primero',
  'Segundo',
  'Tercero',
  'Cuarto',
  'Quinto',
  'Sexto',
  'Séptimo',
  'Octavo',
  'Noveno',
];

const TIER_LABELS: Readonly<Record<string, string>> = {
  public: 'Público',
  school: 'Colegio',
  family: 'Familia',
};

const SESSION_STATUS_LABELS: Readonly<Record<string, string>> = {
  completed: 'Completada',
  interrupted: 'Interrumpida',
  active: 'En curso',
};

const SENTIMENT_LABELS: Readonly<Record<string, string>> = {
  entusiasmado: 'Entusiasmado',
  positivo: 'Positivo',
  neutral: 'Neutral',
  confundido: 'Confundido',
  frustrado: 'Frustrado',
};

const ENGAGEMENT_LABELS: Readonly<Record<string, string>> = {
  alto: 'Alta',
  medio: 'Media',
  bajo: 'Baja',
};

function lookup(table: Readonly<Record<string, string>>, value: unknown): string {
  const text = asText(value);
  return Object.hasOwn(table, text) ? table[text]! : text;
}

/** First letter of the first word and, with two words or more, of the last one; "?" for an empty name. */
export function initials(name: unknown): string {
  const words = asText(name)
    .split(/\s+/u)
    .filter((word) => word.length > 0);
  if (words.length === 0) return '?';
  const firstLetter = (word: string) => Array.from(word)[0] ?? '';
  const letters = firstLetter(words[0]!) + (words.length > 1 ? firstLetter(words[words.length - 1]!) : '');
  return letters.toLocaleUpperCase(LOCALE);
}

/** School year label; a missing or non-numeric grade gives an empty text. */
export function gradeLabel(gradeLevel: unknown): string {
  if (typeof gradeLevel !== 'number' || !Number.isFinite(gradeLevel)) return '';
  return (Number.isInteger(gradeLevel) ? GRADE_LABELS[gradeLevel] : undefined) ?? `Grado ${gradeLevel}`;
}

export const tierLabel = (tier: unknown): string => lookup(TIER_LABELS, tier);
export const sessionStatusLabel = (status: unknown): string => lookup(SESSION_STATUS_LABELS, status);
export const sentimentLabel = (sentiment: unknown): string => lookup(SENTIMENT_LABELS, sentiment);
export const engagementLabel = (engagement: unknown): string => lookup(ENGAGEMENT_LABELS, engagement);

/** Icon of a review item: answered right, answered wrong, or left unanswered (anything else). */
export function reviewIcon(correct: unknown): string {
  if (correct === true) return '✅';
  if (correct === false) return '🔁';
  return '—';
}

const startedAtFormat = new Intl.DateTimeFormat(LOCALE, { dateStyle: 'medium', timeStyle: 'short' });

/** Start time with a medium date and a short time; a value that does not parse is shown unchanged. */
export function formatStartedAt(startedAt: unknown): string {
  const text = asText(startedAt);
  if (typeof startedAt !== 'string') return text;
  const time = Date.parse(startedAt);
  return Number.isNaN(time) ? text : startedAtFormat.format(time);
}

const minutesFormat = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0 });

/** Whole minutes, "—" when the duration is missing or not above zero. */
export function formatDuration(durationS: unknown): string {
  if (typeof durationS !== 'number' || !Number.isFinite(durationS) || durationS <= 0) return '—';
  return `${minutesFormat.format(Math.round(durationS / 60))} min`;
}

/** "1 pregunta quedó sin responder" or "{n} preguntas quedaron sin responder". */
export function skippedText(skipped: number): string {
  return skipped === 1 ? '1 pregunta quedó sin responder' : `${skipped} preguntas quedaron sin responder`;
}
