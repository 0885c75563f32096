import { describe, expect, it } from 'vitest';
import * as wire from './parse';

const { parseAgendaItem, parseAnalysis, parseChildrenList, parseHandoff, parseHandoffExchange } = wire;
const { parseSessions, parseTopicsList, texts } = wire;

describe('answers of another shape', () => {
  it.each([
    ['children: no list', () => parseChildrenList({}), 'respuesta_malformada'],
    ['children: a text for the list', () => parseChildrenList({ children: 'nadie' }), 'respuesta_malformada'],
    ['children: not a record', () => parseChildrenList(null), 'respuesta_malformada'],
    ['sessions: a record', () => parseSessions({ sessions: [] }), 'respuesta_malformada'],
    ['topics: another key', () => parseTopicsList({ temas: [] }), 'respuesta_malformada'],
    ['analysis: a list', () => parseAnalysis([]), 'respuesta_malformada'],
    ['analysis: a text', () => parseAnalysis('bien'), 'respuesta_malformada'],
    ['handoff: no code', () => parseHandoff({ expires_at: 'x' }), 'handoff_sin_codigo'],
    ['handoff: a number for the code', () => parseHandoff({ handoff_code: 1234 }), 'handoff_sin_codigo'],
    ['exchange: no token', () => parseHandoffExchange({ child_id: 'c1' }), 'handoff_exchange_respuesta_incompleta'],
    [
      'exchange: an empty token',
      () => parseHandoffExchange({ child_id: 'c1', session_token: '' }),
      'handoff_exchange_respuesta_incompleta',
    ],
    [
      'exchange: a number for the child',
      () => parseHandoffExchange({ child_id: 1, session_token: 't' }),
      'handoff_exchange_respuesta_incompleta',
    ],
  ])('%s throws', (_name, parse, word) => {
    expect(parse).toThrow(word);
  });
});

describe('records read leniently', () => {
  it('leaves out list items that are not records', () => {
    expect(parseChildrenList({ children: [null, 'x', 7, [], { id: 'a' }] }).children.map((c) => c.id)).toEqual(['a']);
    expect(parseSessions([{ id: 's' }, false]).map((s) => s.id)).toEqual(['s']);
  });

  it('gives each field of the wrong type its empty value', () => {
    expect(
      parseAnalysis({ summary: 5, topics: 'sumas', evaluation_result: { items_total: 'tres', per_item: 'x' } }),
    ).toEqual({
      session_id: '',
      child_id: '',
      summary: '5',
      sentiment: '',
      sentiment_score: null,
      sentiment_rationale: '',
      engagement: '',
      topics: [],
      interests: [],
      difficulties: [],
      analysis_source: '',
      evaluation_result: { score_pct: null, items_total: 0, items_correct: 0, skipped: 0, per_item: [] },
      created_at: null,
      updated_at: null,
    });
  });

  it('keeps an unanswered review item apart from a wrong one', () => {
    const result = parseAnalysis({
      evaluation_result: { items_total: 3, per_item: [{ correct: true }, { correct: false }, { correct: 'no' }, null] },
    });
    expect(result?.evaluation_result?.per_item.map((item) => item.correct)).toEqual([true, false, null]);
  });

  it('reads no analysis as none, and a saved item of any shape as saved', () => {
    expect(parseAnalysis(null)).toBeNull();
    expect(parseAnalysis(undefined)).toBeNull();
    expect(parseAgendaItem('ok').title).toBe('');
    expect(parseAgendaItem({ title: 'Sumas' }).title).toBe('Sumas');
  });

  it('keeps only known tiers with numbers in the chunk counts', () => {
    const [child] = parseChildrenList({
      children: [{ indexed_chunk_counts: { public: 3, school: 'x', secreto: 9, family: 0 } }],
    }).children;
    expect(child?.indexed_chunk_counts).toEqual({ public: 3, family: 0 });
  });

  it.each([
    [
      ['a', 7, true, null, {}, '  ', 'b'],
      ['a', '7', 'true', 'b'],
    ],
    ['a', []],
    [undefined, []],
  ])('texts(%j) = %j', (value, expected) => {
    expect(texts(value)).toEqual(expected);
  });
});
