// Shared settings of the seeded property tests: a fixed seed so every run checks the same inputs (a failure
// prints its seed and path, and fast-check shrinks it to a small case), and modest run counts so the web tier
// stays fast.
import fc from 'fast-check';

export const PROPERTY_SEED = 20261215;

/** `examples`: inputs that once broke the property, checked first on every run. */
export function check<T>(property: fc.IProperty<T>, numRuns = 300, examples: T[] = []): void {
  fc.assert(property, { seed: PROPERTY_SEED, numRuns, examples });
}

/** Any JSON value, with strings that include emoji, lone surrogates' neighbours and control characters. */
export const anyJson = fc.jsonValue({ maxDepth: 4 });

/** Any value a JSON.parse can give or a careless caller can pass (functions, NaN, -0, holes excluded). */
export const anyValue = fc.oneof(
  anyJson,
  fc.constantFrom(undefined, Number.NaN, Number.POSITIVE_INFINITY, -0, 1e308, -1e308, Number.MIN_VALUE),
);

/** The message types the voice link knows, for generators that build messages of a known type. */
export const VOICE_MESSAGE_TYPES = [
  'session_ready',
  'turn_complete',
  'transcription',
  'retrieve_tier_used',
  'session_resumed',
  'korvik_paused',
  'error',
  'lesson_step',
  'enrichment',
  'evaluation_start',
  'evaluation_question',
  'evaluation_feedback',
  'wrap_up',
] as const;
