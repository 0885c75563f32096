import { describe, expect, it } from 'vitest';
import { shadeConfig } from '../../games/fixtures';
import { applyClose, dispatchText } from '../dispatch';
import { type DirectorStage, initialVoiceState, type VoiceSessionState } from '../types';

const NOW = 1_700_000_000_000;
const listening: VoiceSessionState = { ...initialVoiceState, status: 'listening', isSpeaking: true };
const question = { type: 'evaluation_question', index: 0, total: 3, q: '¿2 + 2?', options: ['3', '4'] };
const feedback = { type: 'evaluation_feedback', index: 0, correct: true, answer_idx: 1, explanation: 'Son 4.' };
const quizStage: DirectorStage = { stage: 'quiz', total: 3, question: null, feedback: null };
const enrichment = {
  type: 'enrichment',
  kind: 'game',
  asset_id: 'frac-1',
  title: 'Fracciones',
  url: 'https://juegos.example/fracciones',
  step_index: 2,
};

function send(message: unknown, state: VoiceSessionState = listening) {
  return dispatchText(state, typeof message === 'string' ? message : JSON.stringify(message), NOW);
}

describe('text messages that leave the state untouched', () => {
  it.each<[string, unknown, VoiceSessionState?]>([
    ['text that is not JSON', '{"type": "session_ready"'],
    ['a JSON array', '[1, 2]'],
    ['a JSON string', '"session_ready"'],
    ['an unknown type', { type: 'ping' }],
    ['no type', { session_id: 'x' }],
    ['feedback before any evaluation_start', feedback],
    [
      'feedback during an enrichment',
      feedback,
      { ...listening, directorStage: { stage: 'enrichment', enrichment: enrichment as never } },
    ],
    ['evaluation_start with a negative total', { type: 'evaluation_start', total: -1 }],
    ['evaluation_start with a fractional total', { type: 'evaluation_start', total: 2.5 }],
    ['evaluation_question without options', { ...question, options: [] }],
    ['evaluation_question with an empty question', { ...question, q: '' }],
    ['evaluation_question with a numeric option', { ...question, options: ['3', 4] }],
    ['evaluation_feedback with correct as text', { ...feedback, correct: 'true' }],
    ['wrap_up with a missing score', { type: 'wrap_up', steps_completed: 3, quiz_total: 2 }],
    ['enrichment of an unknown kind', { ...enrichment, kind: 'audio' }],
    ['enrichment with an empty url', { ...enrichment, url: '' }],
    ['enrichment with a negative step', { ...enrichment, step_index: -1 }],
    ['lesson_step with an unknown phase', { type: 'lesson_step', index: 0, total: 3, title: 'x', phase: 'quiz' }],
    ['lesson_step with a fractional index', { type: 'lesson_step', index: 0.5, total: 3, title: 'x', phase: 'check' }],
    ['transcription of blanks', { type: 'transcription', text: '  \n ' }],
    ['transcription without text', { type: 'transcription' }],
    ['retrieve_tier_used without an array', { type: 'retrieve_tier_used', tiers: 'public' }],
  ])('%s', (_name, message, state = listening) => {
    const result = send(message, state);
    expect(result.state).toBe(state);
    expect(result.actions).toEqual([]);
  });
});

describe('session messages', () => {
  it('session_ready sets listening and the session id only when it is a string', () => {
    const connecting = { ...initialVoiceState, status: 'connecting' as const, sessionId: 'old' };
    expect(send({ type: 'session_ready', session_id: 's-1' }, connecting).state).toMatchObject({
      status: 'listening',
      sessionId: 's-1',
    });
    expect(send({ type: 'session_ready', session_id: 7 }, connecting).state).toMatchObject({
      status: 'listening',
      sessionId: 'old',
    });
  });

  it('turn_complete stops speaking and appends a non-blank text as an assistant turn', () => {
    const { state } = send({ type: 'turn_complete', text: 'Muy bien, sigamos.' });
    expect(state).toMatchObject({ status: 'listening', isSpeaking: false });
    expect(state.transcript).toEqual([{ role: 'assistant', text: 'Muy bien, sigamos.', timestamp: NOW }]);
    expect(send({ type: 'turn_complete', text: ' ' }).state.transcript).toEqual([]);
    expect(send({ type: 'turn_complete' }).state.isSpeaking).toBe(false);
  });

  it('transcription appends a child turn', () => {
    expect(send({ type: 'transcription', text: 'Cinco', extra: 1 }).state.transcript).toEqual([
      { role: 'child', text: 'Cinco', timestamp: NOW },
    ]);
  });

  it.each(['session_resumed', 'korvik_paused'])('%s returns to listening and silence', (type) => {
    expect(send({ type }, { ...listening, status: 'connecting' }).state).toMatchObject({
      status: 'listening',
      isSpeaking: false,
    });
  });

  it('retrieve_tier_used shows the tiers and asks for their clearing', () => {
    const result = send({ type: 'retrieve_tier_used', tiers: ['public', 3, 'family'] });
    expect(result.state.activeTiers).toEqual(['public', 'family']);
    expect(result.actions).toEqual(['schedule_tier_clear']);
  });

  it.each<[unknown, Partial<VoiceSessionState>, string[]]>([
    ['idle_timeout', { status: 'ended', isSpeaking: false, errorDetail: null }, ['close_link_normally']],
    ['rate_limited', { status: 'error', isSpeaking: false, errorDetail: 'rate_limited' }, []],
    [42, { status: 'error', isSpeaking: false, errorDetail: 'error' }, []],
    [undefined, { status: 'error', errorDetail: 'error' }, []],
  ])('error with detail %j', (detail, expected, actions) => {
    const result = send({ type: 'error', detail });
    expect(result.state).toMatchObject(expected);
    expect(result.actions).toEqual(actions);
  });
});

describe('lesson_step', () => {
  const step = { type: 'lesson_step', index: 1, total: 4, title: 'Sumas', phase: 'check' };
  const check = { q: '¿2 + 3?', options: ['4', '5', '6', '7'], answer_idx: 1, explanation: 'Son 5.' };

  it('keeps a valid step with its visual aid and check question', () => {
    const { state } = send({
      ...step,
      visual_spec: { kind: 'number_line', caption: 'Contemos', params: { min: 0, max: 10, marks: [], highlight: [] } },
      check_question: check,
    });
    expect(state.lessonStep).toEqual({
      index: 1,
      total: 4,
      title: 'Sumas',
      phase: 'check',
      visual_spec: { kind: 'number_line', caption: 'Contemos', params: { min: 0, max: 10, marks: [], highlight: [] } },
      check_question: check,
    });
  });

  it('accepts negative indices and falls back on a loose visual aid and a 3-option question', () => {
    const { state } = send({
      ...step,
      index: -1,
      visual_spec: { kind: 'shape', caption: 5, params: [1] },
      check_question: { ...check, options: ['4', '5', '6'] },
    });
    expect(state.lessonStep).toMatchObject({
      index: -1,
      visual_spec: { kind: 'shape', caption: '', params: {} },
      check_question: null,
    });
  });

  it.each([
    ['visual_spec without a kind', { visual_spec: { caption: 'x' } }, 'visual_spec'],
    ['answer index 4', { check_question: { ...check, answer_idx: 4 } }, 'check_question'],
    [
      'explanation missing',
      { check_question: { q: 'x', options: ['a', 'b', 'c', 'd'], answer_idx: 0 } },
      'check_question',
    ],
  ])('%s is dropped to null', (_name, extra, field) => {
    const { state } = send({ ...step, ...extra });
    expect(state.lessonStep).not.toBeNull();
    expect((state.lessonStep as never)[field]).toBeNull();
  });
});

describe('director stage', () => {
  it('walks enrichment → quiz → question → feedback → wrap_up and never back to idle', () => {
    let state = send(enrichment).state;
    expect(state.directorStage).toEqual({ stage: 'enrichment', enrichment });
    state = send({ type: 'evaluation_start', total: 3 }, state).state;
    expect(state.directorStage).toEqual(quizStage);
    state = send(question, state).state;
    expect(state.directorStage).toEqual({ stage: 'quiz', total: 3, question, feedback: null });
    state = send(feedback, state).state;
    expect(state.directorStage).toEqual({ stage: 'quiz', total: 3, question, feedback });
    state = send({ ...question, index: 1, total: 4 }, state).state;
    expect(state.directorStage).toMatchObject({ total: 4, question: { index: 1 }, feedback: null });
    state = send({ type: 'wrap_up', steps_completed: 4, quiz_score: 2, quiz_total: 3, note: 'x' }, state).state;
    expect(state.directorStage).toEqual({
      stage: 'wrap_up',
      wrapUp: { type: 'wrap_up', steps_completed: 4, quiz_score: 2, quiz_total: 3 },
    });
    expect(send(feedback, state).state).toBe(state);
  });

  it('a question may open the quiz without evaluation_start', () => {
    expect(send(question).state.directorStage).toEqual({ stage: 'quiz', total: 3, question, feedback: null });
  });

  it('adds a valid declarative configuration and drops an invalid one silently', () => {
    const game = { ...enrichment, engine: 'declarative', config: shadeConfig };
    expect(send(game).state.directorStage).toEqual({
      stage: 'enrichment',
      enrichment: { ...enrichment, engine: 'declarative', config: shadeConfig },
    });
    const broken = { ...game, config: { ...shadeConfig, max_attempts_per_round: 6 } };
    expect(send(broken).state.directorStage).toEqual({ stage: 'enrichment', enrichment });
    const video = { ...game, kind: 'video' };
    expect(send(video).state.directorStage).toEqual({
      stage: 'enrichment',
      enrichment: { ...enrichment, kind: 'video' },
    });
  });
});

describe('close codes', () => {
  it.each<[number, VoiceSessionState['status'], string | null]>([
    [1000, 'ended', 'previo'],
    [4000, 'ended', 'previo'],
    [4002, 'error', 'frame_timeout'],
    [4003, 'error', 'auth_invalid'],
    [4029, 'error', 'rate_limited'],
    [1001, 'listening', 'previo'],
    [1006, 'error', 'previo'],
    [4001, 'error', 'previo'],
  ])('code %i', (code, status, errorDetail) => {
    const state = applyClose({ ...listening, errorDetail: 'previo' }, code);
    expect(state).toMatchObject({ status, errorDetail, isSpeaking: false });
  });
});
