// Seeded property tests of what the voice link reads from outside: message dispatch and validation, the close
// codes, PCM conversion and the jitter buffer. Each property runs over a few thousand generated inputs; a failure
// names its seed and case, so it can be replayed exactly.
import { describe, expect, it } from 'vitest';
import { applyClose, dispatchText, TRANSCRIPT_CAP } from '../dispatch';
import { DEFAULT_JITTER, JitterBuffer } from '../jitter';
import { bytesToFloats, samplesToBytes } from '../pcm';
import { initialVoiceState, type VoiceSessionState } from '../types';
import { isRecord, LIMITS, validateDirectorMessage, validateLessonStep } from '../validate';
import { VOICE_MESSAGE_TYPES } from '../../test/properties';

/** mulberry32: small, fast and reproducible. */
function rng(seed: number) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1));
  const pick = <T>(items: readonly T[]): T => items[int(0, items.length - 1)]!;
  return { next, int, pick };
}
type Rng = ReturnType<typeof rng>;

const TYPES = [...VOICE_MESSAGE_TYPES, 'desconocido'] as const;
const FIELDS = [
  'session_id',
  'text',
  'tiers',
  'detail',
  'index',
  'total',
  'title',
  'phase',
  'visual_spec',
  'check_question',
  'kind',
  'asset_id',
  'url',
  'step_index',
  'engine',
  'config',
  'q',
  'options',
  'correct',
  'answer_idx',
  'explanation',
  'steps_completed',
  'quiz_score',
  'quiz_total',
  'caption',
  'params',
];

function text(r: Rng): string {
  const pieces = ['', ' ', 'Hola', 'ñandú 🚀', '\u0000', '\n\t', 'explain', 'check', 'video', 'game', 'declarative'];
  if (r.next() < 0.05) return 'x'.repeat(r.int(LIMITS.longText - 2, LIMITS.longText + 2));
  return Array.from({ length: r.int(0, 3) }, () => r.pick(pieces)).join('');
}

function value(r: Rng, depth = 0): unknown {
  switch (r.int(0, depth > 2 ? 5 : 8)) {
    case 0:
      return null;
    case 1:
      return r.next() < 0.5;
    case 2:
      return r.pick([0, 1, 3, 4, -1, 2.5, 1e21, -0, Number.MAX_SAFE_INTEGER]);
    case 3:
      return r.int(0, 12);
    case 4:
    case 5:
      return text(r);
    case 6:
      return Array.from({ length: r.pick([0, 1, 3, 4, 5, 9]) }, () => (r.next() < 0.7 ? text(r) : value(r, depth + 1)));
    default:
      return message(r, depth + 1);
  }
}

function message(r: Rng, depth = 0): Record<string, unknown> {
  const m: Record<string, unknown> = {};
  if (r.next() < 0.95) m.type = r.pick(TYPES);
  for (let i = r.int(0, 8); i > 0; i--) m[r.pick(FIELDS)] = value(r, depth + 1);
  return m;
}

const STATUSES = new Set(['idle', 'connecting', 'listening', 'ended', 'error']);

function checkState(s: VoiceSessionState) {
  expect(STATUSES.has(s.status)).toBe(true);
  expect(s.transcript.length).toBeLessThanOrEqual(TRANSCRIPT_CAP);
  for (const turn of s.transcript) expect(turn.text.length).toBeLessThanOrEqual(LIMITS.longText);
  expect(s.activeTiers.every((t) => typeof t === 'string')).toBe(true);
  if (s.lessonStep) expect(s.lessonStep.title.length).toBeLessThanOrEqual(LIMITS.shortText);
  if (s.directorStage.stage === 'quiz' && s.directorStage.question) {
    expect(s.directorStage.question.options.length).toBeLessThanOrEqual(LIMITS.options);
  }
}

const SEEDS = [1, 2, 3, 42, 2024];

describe.each(SEEDS)('voice messages, seed %i', (seed) => {
  it('dispatch never throws and keeps every state invariant, over 3000 messages', () => {
    const r = rng(seed);
    let state: VoiceSessionState = { ...initialVoiceState, status: 'listening' };
    for (let i = 0; i < 3000; i++) {
      const m = message(r);
      const raw = r.next() < 0.03 ? JSON.stringify(m).slice(0, r.int(0, 20)) : JSON.stringify(m);
      const result = dispatchText(state, raw, i);
      checkState(result.state);
      // Unknown and type-less messages change nothing at all.
      if (m.type === undefined || m.type === 'desconocido') expect(result.state, `caso ${i}`).toBe(state);
      state = result.state;
    }
  });

  it('a validated message validates to itself, and validation never keeps more than it was given', () => {
    const r = rng(seed);
    for (let i = 0; i < 3000; i++) {
      const m = message(r);
      const director = validateDirectorMessage(m);
      if (director)
        expect(validateDirectorMessage(director as unknown as Record<string, unknown>), `caso ${i}`).toEqual(director);
      const step = m.type === 'lesson_step' ? validateLessonStep(m) : null;
      if (step) {
        expect(validateLessonStep(step as unknown as Record<string, unknown>)).toEqual(step);
        if (step.check_question) expect(step.check_question.options).toHaveLength(4);
      }
    }
  });

  it('the close that follows an error never hides it', () => {
    const r = rng(seed);
    for (let i = 0; i < 500; i++) {
      const code = r.pick([1000, 1001, 1005, 1006, 1011, 4000, 4002, 4003, 4029, r.int(0, 65535)]);
      const detail = text(r) || 'error';
      const after = applyClose({ ...initialVoiceState, status: 'error', errorDetail: detail, isSpeaking: true }, code);
      expect(after).toMatchObject({ status: 'error', errorDetail: detail, isSpeaking: false });
    }
  });

  it('PCM: samples survive bytes and back exactly; any bytes give floats in [-1, 1), split on even lengths', () => {
    const r = rng(seed);
    for (let i = 0; i < 300; i++) {
      const samples = Array.from({ length: r.int(0, 64) }, () => r.int(-32768, 32767));
      expect([...bytesToFloats(samplesToBytes(samples))].map((f) => f * 32768)).toEqual(samples);
      const bytes = Uint8Array.from({ length: r.int(0, 65) }, () => r.int(0, 255));
      const floats = bytesToFloats(bytes);
      expect(floats.length).toBe(Math.floor(bytes.length / 2));
      expect(floats.every((f) => f >= -1 && f < 1)).toBe(true);
      const cut = 2 * r.int(0, Math.floor(bytes.length / 2));
      const joined = [...bytesToFloats(bytes.subarray(0, cut)), ...bytesToFloats(bytes.subarray(cut))];
      expect(joined).toEqual([...floats]);
    }
  });

  it('jitter buffer: chunks play in arrival order, never overlap, never before they arrive, within the cap', () => {
    const r = rng(seed);
    for (let run = 0; run < 50; run++) {
      const buffer = new JitterBuffer<number>();
      const starts: { item: number; at: number; duration: number }[] = [];
      const durations: number[] = [];
      const arrivedAt: number[] = [];
      let now = r.next() * 10;
      let releaseAt: number | null = null;
      for (let i = 0; i < 200; i++) {
        now += r.pick([0, 0.001, 0.02, 0.03, 0.03, 0.045, 0.2, 1.5]);
        if (releaseAt !== null && releaseAt <= now) {
          for (const s of buffer.release(releaseAt)) starts.push({ ...s, duration: durations[s.item]! });
          releaseAt = null;
        }
        const duration = r.pick([0.01, 0.03, 0.03, 0.5]);
        durations.push(duration);
        arrivedAt.push(now);
        const result = buffer.push(i, duration, now);
        for (const s of result.starts) starts.push({ ...s, duration: durations[s.item]! });
        if (result.starts.length) releaseAt = null;
        if (result.holdForS !== null) releaseAt = now + result.holdForS;
      }
      if (releaseAt !== null)
        for (const s of buffer.release(releaseAt)) starts.push({ ...s, duration: durations[s.item]! });
      expect(starts).toHaveLength(200);
      for (let k = 0; k < starts.length; k++) {
        const s = starts[k]!;
        expect(s.at).toBeGreaterThanOrEqual(arrivedAt[s.item]! - 1e-9);
        expect(s.at - arrivedAt[s.item]!).toBeLessThanOrEqual(DEFAULT_JITTER.maxAheadS + 1);
        if (k > 0) {
          expect(s.item).toBeGreaterThan(starts[k - 1]!.item);
          expect(s.at).toBeGreaterThanOrEqual(starts[k - 1]!.at + starts[k - 1]!.duration - 1e-9);
        }
      }
      expect(buffer.startLevelS).toBeLessThanOrEqual(DEFAULT_JITTER.maxStartS + 1e-12);
    }
  });
});

describe('message size caps', () => {
  it.each([
    [
      'an evaluation question with 9 options',
      { type: 'evaluation_question', index: 0, total: 1, q: 'q', options: Array(9).fill('a') },
    ],
    [
      'an overlong question',
      { type: 'evaluation_question', index: 0, total: 1, q: 'q'.repeat(LIMITS.longText + 1), options: ['a'] },
    ],
    [
      'an overlong feedback',
      {
        type: 'evaluation_feedback',
        index: 0,
        correct: true,
        answer_idx: 0,
        explanation: 'e'.repeat(LIMITS.longText + 1),
      },
    ],
    [
      'an overlong enrichment title',
      {
        type: 'enrichment',
        kind: 'video',
        asset_id: 'a',
        title: 't'.repeat(LIMITS.shortText + 1),
        url: 'u',
        step_index: 0,
      },
    ],
  ])('%s is not applied', (_name, m) => {
    expect(validateDirectorMessage(m)).toBeNull();
  });

  it('a visual aid or game config beyond 64 KiB is dropped, the step or enrichment stays', () => {
    const huge = { data: 'x'.repeat(LIMITS.configChars) };
    const step = validateLessonStep({
      index: 0,
      total: 1,
      title: 't',
      phase: 'explain',
      visual_spec: { kind: 'bars', params: huge },
    });
    expect(step?.visual_spec).toBeNull();
    const game = validateDirectorMessage({
      type: 'enrichment',
      kind: 'game',
      asset_id: 'g',
      title: 't',
      url: 'u',
      step_index: 0,
      engine: 'declarative',
      config: huge,
    });
    expect(game).toMatchObject({ kind: 'game', url: 'u' });
    expect(isRecord(game) && 'config' in game).toBe(false);
  });

  it('a text message beyond 256 KiB is ignored unread; transcripts keep the last 100 turns', () => {
    const state = { ...initialVoiceState, status: 'listening' as const };
    const big = JSON.stringify({ type: 'transcription', text: 'a'.repeat(300 * 1024) });
    expect(dispatchText(state, big, 0).state).toBe(state);
    let s: VoiceSessionState = state;
    for (let i = 0; i < 250; i++)
      s = dispatchText(s, JSON.stringify({ type: 'transcription', text: `t${i}` }), i).state;
    expect(s.transcript).toHaveLength(TRANSCRIPT_CAP);
    expect(s.transcript[0]!.text).toBe('t150');
    expect(s.transcript.at(-1)!.text).toBe('t249');
  });
});
