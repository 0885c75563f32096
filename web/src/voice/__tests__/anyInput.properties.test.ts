// Seeded property tests over inputs no hand-written generator thinks of: arbitrary text and arbitrary JSON on the
// voice link (fast-check's generators, shrunk to a small case on failure), beside the typed generators of
// properties.test.ts.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { anyJson, anyValue, check, VOICE_MESSAGE_TYPES } from '../../test/properties';
import { dispatchText, TRANSCRIPT_CAP } from '../dispatch';
import { bytesToFloats, samplesToBytes } from '../pcm';
import { initialVoiceState, type VoiceSessionState } from '../types';
import { LIMITS, validateDirectorMessage, validateLessonStep } from '../validate';

/** A message of a known type whose other fields are arbitrary JSON. */
const typedMessage = fc
  .tuple(fc.constantFrom(...VOICE_MESSAGE_TYPES), fc.dictionary(fc.string({ maxLength: 16 }), anyJson, { maxKeys: 8 }))
  .map(([type, fields]) => ({ ...fields, type }));

const wireText = fc.oneof(
  fc.string({ unit: 'binary', maxLength: 200 }),
  anyJson.map((v) => JSON.stringify(v)),
  typedMessage.map((m) => JSON.stringify(m)),
);

const STATUSES = new Set(['idle', 'connecting', 'listening', 'ended', 'error']);

function expectSound(s: VoiceSessionState) {
  expect(STATUSES.has(s.status)).toBe(true);
  expect(s.transcript.length).toBeLessThanOrEqual(TRANSCRIPT_CAP);
  expect(s.transcript.every((t) => typeof t.text === 'string' && t.text.length <= LIMITS.longText)).toBe(true);
  expect(s.activeTiers.every((t) => typeof t === 'string')).toBe(true);
}

describe('voice link over arbitrary input', () => {
  it('any sequence of texts: dispatch never throws and the state stays sound', () => {
    check(
      fc.property(fc.array(wireText, { maxLength: 30 }), (texts) => {
        let state: VoiceSessionState = { ...initialVoiceState, status: 'listening' };
        texts.forEach((text, i) => {
          const next = dispatchText(state, text, i).state;
          expectSound(next);
          state = next;
        });
      }),
      200,
    );
  });

  it('text that is not a JSON object of a known type changes nothing', () => {
    const notAMessage = fc.oneof(
      fc.string({ unit: 'binary', maxLength: 200 }).filter((t) => !t.trimStart().startsWith('{')),
      anyJson.filter((v) => typeof v !== 'object' || v === null || Array.isArray(v)).map((v) => JSON.stringify(v)),
      fc.dictionary(fc.string(), anyJson).map((m) => JSON.stringify({ ...m, type: 'desconocido' })),
    );
    check(
      fc.property(notAMessage, (text) => {
        const state: VoiceSessionState = { ...initialVoiceState, status: 'listening' };
        expect(dispatchText(state, text, 0).state).toBe(state);
      }),
    );
  });

  it('validation of any message of a known type gives null or a record that validates to itself', () => {
    check(
      fc.property(typedMessage, (m) => {
        const director = validateDirectorMessage(m);
        if (director) expect(validateDirectorMessage({ ...director })).toEqual(director);
        const step = validateLessonStep(m);
        if (step) expect(validateLessonStep({ ...step })).toEqual(step);
      }),
      500,
    );
  });

  it('PCM: any sample values give two bytes each without throwing; 16-bit integers come back exactly', () => {
    check(
      fc.property(
        fc.array(anyValue, { maxLength: 40 }),
        fc.array(fc.integer({ min: -32768, max: 32767 })),
        (any, ints) => {
          expect(samplesToBytes(any)).toHaveLength(any.length * 2);
          expect([...bytesToFloats(samplesToBytes(ints))].map((f) => f * 32768)).toEqual(ints);
        },
      ),
      300,
      // An object with its own toString threw when converted to a number.
      [[[{ toString: [] }], []]],
    );
  });

  it('PCM: tutor audio of any bytes gives floats in [-1, 1), the same whether split at an even offset or not', () => {
    check(
      fc.property(fc.uint8Array({ maxLength: 200 }), fc.nat(), (bytes, at) => {
        const floats = bytesToFloats(bytes);
        expect(floats.every((f) => f >= -1 && f < 1)).toBe(true);
        const cut = 2 * (at % (Math.floor(bytes.length / 2) + 1));
        expect([...bytesToFloats(bytes.subarray(0, cut)), ...bytesToFloats(bytes.subarray(cut))]).toEqual([...floats]);
        // A view into a larger buffer reads only its own bytes.
        const padded = new Uint8Array(bytes.length + 4);
        padded.set(bytes, 2);
        expect([...bytesToFloats(padded.subarray(2, 2 + bytes.length))]).toEqual([...floats]);
      }),
    );
  });
});
