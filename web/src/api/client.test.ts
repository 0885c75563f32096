import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetRedirectGuard, setPageReplacer } from '../auth/redirect';
import { setIdentityClient } from '../auth/identity';
import { configureForTest, TEST_API } from '../test/config';
import { FakeIdentity } from '../test/fakeIdentity';
import {
  exchangeHandoff,
  generateHandoff,
  getSessionAnalysis,
  listChildren,
  listSessions,
  listTopics,
  setLessonOfTheDay,
} from './client';
import type { ApiResult } from './types';
import { MOCK_HANDOFF_CODE } from './mocks';

let fetchMock: ReturnType<typeof vi.fn>;
let identity: FakeIdentity;
let replaced: string[];

beforeEach(() => {
  configureForTest();
  identity = new FakeIdentity();
  identity.user = { uid: 'u', displayName: 'Ana', email: null };
  setIdentityClient(identity);
  fetchMock = vi.fn(async (url: string) => Response.json(wellFormed(url)));
  vi.stubGlobal('fetch', fetchMock);
  replaced = [];
  setPageReplacer((t) => replaced.push(t));
  resetRedirectGuard();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setIdentityClient(null);
});

/** The smallest answer of the right shape for each path. */
function wellFormed(url: string): unknown {
  if (url.endsWith('/children')) return { children: [] };
  if (url.includes('/sessions?')) return [];
  if (url.endsWith('/handoff')) return { handoff_code: 'ABCD1234' };
  if (url.endsWith('/topics')) return { topics: [] };
  return {};
}

const sent = (i = 0) => {
  const [url, init] = fetchMock.mock.calls[i]! as [string, RequestInit | undefined];
  return { url, init: init ?? {}, headers: new Headers(init?.headers) };
};

const AGENDA = { subject: 'math', topic: 'fracciones', title: 'Fracciones' };

describe('requests', () => {
  it('go to the right paths, URL-encode ids, and carry the token and the wrapper headers', async () => {
    const id = 'a b/c';
    await listChildren();
    await listSessions(id);
    await getSessionAnalysis(id);
    await generateHandoff(id);
    await listTopics(id);
    await setLessonOfTheDay(id, AGENDA);
    expect(fetchMock.mock.calls.map((c) => [c[0], (c[1] as RequestInit).method ?? 'GET'])).toEqual([
      [`${TEST_API}/api/v1/parents/me/children`, 'GET'],
      [`${TEST_API}/api/v1/sessions?child_id=a%20b%2Fc`, 'GET'],
      [`${TEST_API}/api/v1/sessions/a%20b%2Fc/analysis`, 'GET'],
      [`${TEST_API}/api/v1/children/a%20b%2Fc/handoff`, 'POST'],
      [`${TEST_API}/api/v1/parents/children/a%20b%2Fc/topics`, 'GET'],
      [`${TEST_API}/api/v1/children/a%20b%2Fc/agenda`, 'POST'],
    ]);
    for (let i = 0; i < 6; i++) {
      const { headers } = sent(i);
      expect(headers.get('Authorization')).toBe('Bearer id-token-1');
      expect(headers.get('X-Correlation-ID')).toBeTruthy();
      expect(headers.get('X-Korvik-Client')).toBe('desktop');
      expect(headers.get('Content-Type')).toBe('application/json');
    }
    expect(sent(3).init.body).toBeUndefined();
    expect(JSON.parse(String(sent(5).init.body))).toEqual(AGENDA);
  });

  it('go out without Authorization when nobody is signed in', async () => {
    identity.user = null;
    await listChildren();
    expect(sent().headers.has('Authorization')).toBe(false);
  });

  it('use an absolute http path unchanged', async () => {
    configureForTest({ apiBaseUrl: 'http://127.0.0.1:8787' });
    await listChildren();
    expect(sent().url).toBe('http://127.0.0.1:8787/api/v1/parents/me/children');
  });

  it('the handoff exchange sends the code without Authorization and returns the answer', async () => {
    fetchMock.mockResolvedValueOnce(Response.json({ nombre: 'Valen', child_id: 'c1', session_token: 'st' }));
    await expect(exchangeHandoff('ABCD1234')).resolves.toEqual({
      nombre: 'Valen',
      child_id: 'c1',
      session_token: 'st',
    });
    const { url, init, headers } = sent();
    expect(url).toBe(`${TEST_API}/api/v1/children/handoff/exchange`);
    expect(init.method).toBe('POST');
    expect(JSON.parse(String(init.body))).toEqual({ code: 'ABCD1234' });
    expect(headers.has('Authorization')).toBe(false);
    expect(headers.get('X-Correlation-ID')).toBeTruthy();
    fetchMock.mockResolvedValueOnce(new Response('', { status: 410 }));
    await expect(exchangeHandoff('OLD')).rejects.toThrow('handoff_exchange_410');
  });
});

type Op = () => Promise<ApiResult<unknown>>;
const OPS: Record<'children' | 'sessions' | 'analysis' | 'handoff' | 'topics' | 'agenda', Op> = {
  children: () => listChildren(),
  sessions: () => listSessions('c1'),
  analysis: () => getSessionAnalysis('s1'),
  handoff: () => generateHandoff('c1'),
  topics: () => listTopics('c1'),
  agenda: () => setLessonOfTheDay('c1', AGENDA),
};

const EXPIRED = 'Tu sesión expiró. Vuelve a entrar para continuar.';
const GENERIC = 'Algo no salió bien.';
const SERVER = 'Algo no salió bien. Intenta de nuevo en un momento.';

describe('failure mappings', () => {
  it.each([
    ['children', 401, 'unauthorized', EXPIRED],
    ['children', 404, 'not_found', 'No encontramos esta información.'],
    ['children', 429, 'unknown', GENERIC],
    ['children', 500, 'unknown', SERVER],
    ['children', 418, 'unknown', GENERIC],
    ['sessions', 404, 'not_found', 'No encontramos esta información.'],
    ['analysis', 401, 'unauthorized', EXPIRED],
    ['analysis', 503, 'unknown', SERVER],
    ['handoff', 401, 'unauthorized', EXPIRED],
    ['handoff', 404, 'not_found', 'No encontramos este perfil.'],
    ['handoff', 429, 'rate_limited', 'Generaste códigos muy seguido. Espera un momento e intenta de nuevo.'],
    ['handoff', 502, 'unknown', SERVER],
    ['handoff', 400, 'unknown', GENERIC],
    ['agenda', 404, 'not_found', 'No encontramos esta información.'],
    ['agenda', 429, 'rate_limited', 'Estás fijando temas muy seguido. Espera un momento e intenta de nuevo.'],
    ['agenda', 500, 'unknown', SERVER],
    ['topics', 401, 'unauthorized', 'Tu sesión expiró. Pídele a tu papá o mamá que vuelvan a abrirte la clase.'],
    ['topics', 404, 'not_found', 'No encontramos tu perfil.'],
    ['topics', 429, 'unknown', GENERIC],
    ['topics', 500, 'unknown', SERVER],
  ] as const)('%s %i → %s', async (op, status, kind, message) => {
    fetchMock.mockResolvedValueOnce(new Response('{}', { status }));
    const result = await OPS[op]();
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.error).toMatchObject({ kind, status, message });
    const id = sent().headers.get('X-Correlation-ID');
    expect(result.error.correlationId).toBe(op === 'topics' ? undefined : id);
  });

  it('reads a 404 analysis as "no analysis yet"', async () => {
    fetchMock.mockResolvedValueOnce(new Response('', { status: 404 }));
    expect(await getSessionAnalysis('s1')).toEqual({ ok: true, data: null });
  });

  it('gives topics a network result, and lets other calls fail', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    expect(await listTopics('c1')).toEqual({
      ok: false,
      error: { kind: 'network', message: 'Sin conexión. Revisa tu red e intenta de nuevo.' },
    });
    await expect(listChildren()).rejects.toThrow('Failed to fetch');
  });

  it('fails a 2xx answer that is not JSON like a network failure', async () => {
    fetchMock.mockResolvedValue(new Response('<html>', { status: 200 }));
    await expect(listChildren()).rejects.toThrow();
    expect((await listTopics('c1')).ok).toBe(false);
  });

  it.each([
    [
      'children',
      { children: [{ id: 7, name: 'Ana', grade_level: '3', active_brains: ['public', 1, null] }, 'x'] },
      {
        children: [
          {
            id: '7',
            name: 'Ana',
            grade_level: null,
            school_profile_id: null,
            school_name: null,
            avatar_url: null,
            active_brains: ['public', '1'],
            indexed_chunk_counts: null,
          },
        ],
      },
    ],
    [
      'sessions',
      [{ id: 's1', started_at: 5, duration_s: 'x' }, null],
      [{ id: 's1', child_id: '', status: '', started_at: null, ended_at: null, duration_s: null }],
    ],
    [
      'topics',
      { topics: [{ slug: 'sumas', status: { grounded: 'yes' } }] },
      {
        topics: [{ subject: '', slug: 'sumas', name: { es: '' }, status: { grounded: false }, display_order: null }],
      },
    ],
    ['handoff', { handoff_code: 'ABCD1234', expires_at: null }, { handoff_code: 'ABCD1234', expires_at: '' }],
  ] as const)('reads a 2xx %s answer into its record', async (op, body, expected) => {
    fetchMock.mockResolvedValueOnce(Response.json(body));
    expect(await OPS[op]()).toEqual({ ok: true, data: expected });
  });

  it.each([
    ['children', { kids: [] }, 'respuesta_malformada'],
    ['sessions', { sessions: [] }, 'respuesta_malformada'],
    ['analysis', ['resumen'], 'respuesta_malformada'],
    ['topics', { topics: null }, 'respuesta_malformada'],
    ['handoff', { handoff_code: '' }, 'handoff_sin_codigo'],
  ] as const)('throws on a 2xx %s answer of another shape', async (op, body, word) => {
    fetchMock.mockResolvedValueOnce(Response.json(body));
    await expect(OPS[op]()).rejects.toThrow(word);
  });

  it('throws on a handoff exchange without its session', async () => {
    fetchMock.mockResolvedValueOnce(Response.json({ nombre: 'Valen', child_id: 'c1' }));
    await expect(exchangeHandoff('ABCD1234')).rejects.toThrow('handoff_exchange_respuesta_incompleta');
  });

  it('two 401 answers reload the page once, signed out', async () => {
    fetchMock.mockImplementation(async () => new Response('', { status: 401 }));
    await Promise.all([listChildren(), listSessions('c1')]);
    await vi.waitFor(() => expect(replaced).toEqual(['/?next=%2F']));
    expect(identity.signOuts).toBe(1);
  });
});

describe('mock mode', () => {
  beforeEach(() => configureForTest({ useMocks: true }));

  it('answers the five operations locally after their delays', async () => {
    vi.useFakeTimers({ now: Date.parse('2026-03-05T12:00:00Z') });
    const children = listChildren();
    await vi.advanceTimersByTimeAsync(299);
    let settled = false;
    void children.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const list = await children;
    expect(list.ok && list.data.children.map((c) => c.grade_level)).toEqual([3, 1]);
    expect(list.ok && list.data.children.every((c) => c.active_brains.length === 3)).toBe(true);

    const firstId = list.ok ? list.data.children[0]!.id : '';
    const secondId = list.ok ? list.data.children[1]!.id : '';
    const sessions = listSessions(firstId);
    await vi.advanceTimersByTimeAsync(250);
    const s = await sessions;
    expect(s.ok && s.data.map((x) => [x.status, x.duration_s])).toEqual([
      ['completed', 2100],
      ['completed', 1680],
    ]);
    const other = listSessions(secondId);
    await vi.advanceTimersByTimeAsync(250);
    const o = await other;
    expect(o.ok && o.data.map((x) => [x.status, x.duration_s])).toEqual([['interrupted', 720]]);
    const none = listSessions('nobody');
    await vi.advanceTimersByTimeAsync(250);
    expect(await none).toEqual({ ok: true, data: [] });

    const analysis = getSessionAnalysis(s.ok ? s.data[0]!.id : '');
    await vi.advanceTimersByTimeAsync(200);
    const a = await analysis;
    expect(a.ok && a.data?.evaluation_result?.items_total).toBeGreaterThan(0);
    const noAnalysis = getSessionAnalysis(s.ok ? s.data[1]!.id : '');
    await vi.advanceTimersByTimeAsync(200);
    expect(await noAnalysis).toEqual({ ok: true, data: null });

    const handoffAt = Date.now();
    expect(await generateHandoff(firstId)).toEqual({
      ok: true,
      data: { handoff_code: MOCK_HANDOFF_CODE, expires_at: new Date(handoffAt + 60_000).toISOString() },
    });
    expect(MOCK_HANDOFF_CODE).toHaveLength(8);

    const agenda = setLessonOfTheDay('c1', AGENDA);
    await vi.advanceTimersByTimeAsync(200);
    const now = Date.now();
    expect(await agenda).toEqual({
      ok: true,
      data: {
        id: `agenda-c1-${now}`,
        child_id: 'c1',
        subject: 'math',
        topic: 'fracciones',
        title: 'Fracciones',
        status: 'pending',
        scheduled_for: '2026-03-05',
        lesson_cache_id: 'lesson-cache-c1-fracciones',
        created_at: new Date(now).toISOString(),
      },
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('still uses the network for topics and the handoff exchange', async () => {
    fetchMock.mockResolvedValueOnce(Response.json({ topics: [] }));
    fetchMock.mockResolvedValueOnce(Response.json({ nombre: 'N', child_id: 'c', session_token: 't' }));
    await listTopics('c1');
    await exchangeHandoff('X');
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
