import { describe, expect, it } from 'vitest';
import type { Session } from '../api/types';
import { failure, fakeApi, ok, type Wire } from './fakeApi.test-support';
import { RecentSessionsModel, sessionRows } from './sessions';
import { parseAnalysis, parseSession } from '../api/parse';

const sessions: Wire<Session>[] = [
  { id: 's1', status: 'completed', started_at: '2025-03-05T15:04:00Z', duration_s: 2100 },
  { id: 's2', status: 'interrupted', started_at: '2025-03-04T15:04:00Z', duration_s: 720 },
];

async function loaded(list: unknown = sessions) {
  const api = fakeApi();
  const model = new RecentSessionsModel(api, 'hijo/1 a');
  void model.load();
  expect(api.next('listSessions').args).toEqual(['hijo/1 a']);
  await api.next('listSessions').answer(ok(list));
  return { api, model };
}

describe('RecentSessionsModel', () => {
  it('requests an analysis once across open, close and open', async () => {
    const { api, model } = await loaded();
    model.toggle('s1');
    expect(model.state.get().openKey).toBe('s1');
    expect(model.state.get().analyses.get('s1')).toEqual({ kind: 'loading' });
    await api.next('getSessionAnalysis').answer(ok({ summary: 'Bien' }));
    model.toggle('s1');
    expect(model.state.get().openKey).toBeNull();
    model.toggle('s1');
    expect(model.state.get().openKey).toBe('s1');
    expect(api.callsOf('getSessionAnalysis').map((call) => call.args)).toEqual([['s1']]);
    expect(model.state.get().analyses.get('s1')).toEqual({
      kind: 'ready',
      value: parseAnalysis({ summary: 'Bien' }),
    });
  });

  it('keeps at most one session open', async () => {
    const { model } = await loaded();
    model.toggle('s1');
    model.toggle('s2');
    expect(model.state.get().openKey).toBe('s2');
    expect([...model.state.get().analyses.keys()]).toEqual(['s1', 's2']);
  });

  it('maps a missing analysis, failures and odd answers', async () => {
    const { api, model } = await loaded([...sessions, { id: 's3' }, { id: 's4' }]);
    for (const key of ['s1', 's2', 's3', 's4']) model.toggle(key);
    await api.next('getSessionAnalysis').answer(ok(null));
    await api.next('getSessionAnalysis').answer(failure('Algo no salió bien. Intenta de nuevo en un momento.'));
    await api.next('getSessionAnalysis').fail();
    await api.next('getSessionAnalysis').answer(ok('texto'));
    const analyses = model.state.get().analyses;
    expect(analyses.get('s1')).toEqual({ kind: 'ready', value: null });
    expect(analyses.get('s2')).toEqual({
      kind: 'error',
      message: 'Algo no salió bien. Intenta de nuevo en un momento.',
    });
    expect(analyses.get('s3')).toEqual({ kind: 'error', message: 'No pudimos cargar el análisis de esta sesión.' });
    expect(analyses.get('s4')).toEqual({ kind: 'error', message: 'No pudimos cargar el análisis de esta sesión.' });
  });

  it('drops an analysis answer whose entry a reload cleared, and asks again after it', async () => {
    const { api, model } = await loaded();
    model.toggle('s1');
    const stale = api.next('getSessionAnalysis');
    void model.load();
    expect(model.state.get()).toEqual({ list: { kind: 'loading' }, openKey: null, analyses: new Map() });
    await api.next('listSessions').answer(ok(sessions));
    model.toggle('s1');
    expect(api.callsOf('getSessionAnalysis')).toHaveLength(2);
    await stale.answer(ok({ summary: 'vieja' }));
    expect(model.state.get().analyses.get('s1')).toEqual({ kind: 'loading' });
    await api.next('getSessionAnalysis').answer(ok({ summary: 'nueva' }));
    expect(model.state.get().analyses.get('s1')).toEqual({
      kind: 'ready',
      value: parseAnalysis({ summary: 'nueva' }),
    });
  });

  it('drops a sessions answer of an earlier load', async () => {
    const api = fakeApi();
    const model = new RecentSessionsModel(api, 'c1');
    void model.load();
    void model.load();
    const [first, second] = api.callsOf('listSessions');
    await second!.answer(ok([]));
    await first!.answer(ok(sessions));
    expect(model.state.get().list).toEqual({ kind: 'ready', value: [] });
  });

  it.each([
    ['a failure with a message', failure('No encontramos esta información.', 404), 'No encontramos esta información.'],
    ['a failure without a message', failure(''), 'No pudimos cargar las sesiones de tu hijo.'],
    ['an answer that is not a list', ok({ sessions: [] }), 'No pudimos cargar las sesiones de tu hijo.'],
  ])('shows %s', async (_, result, message) => {
    const api = fakeApi();
    const model = new RecentSessionsModel(api, 'c1');
    void model.load();
    await api.next('listSessions').answer(result);
    expect(model.state.get().list).toEqual({ kind: 'error', message });
  });

  it('shows the default text when the request throws', async () => {
    const api = fakeApi();
    const model = new RecentSessionsModel(api, 'c1');
    void model.load();
    await api.next('listSessions').fail();
    expect(model.state.get().list).toEqual({ kind: 'error', message: 'No pudimos cargar las sesiones de tu hijo.' });
  });
});

describe('sessionRows', () => {
  it('gives every row a unique key even when ids repeat or are missing', () => {
    const rows = sessionRows([{ id: 'a' }, { id: 'a' }, {}, { id: 7 }].map(parseSession));
    expect(rows.map((row) => row.key)).toEqual(['a', 'a#1', '#2', '7']);
  });
});
