// @ts-check
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { api, control, emulatorToken, startTutoring } from './helpers.js';

describe('tutoring stand-in REST API', () => {
  let svc;
  let base;
  let laura;
  before(async () => {
    svc = await startTutoring();
    base = svc.url;
  });
  after(() => svc.stop());
  beforeEach(async () => {
    await control(base, 'POST', '/reset');
    laura = emulatorToken({ nowMs: svc.clock.now() });
  });

  test('refuses requests without a valid emulator ID token with 401', async () => {
    const now = svc.clock.now();
    const cases = [
      ['no token', undefined],
      ['not a JWT', 'abc.def'],
      ['garbage segments', '!!!.???.'],
      ['other issuer', emulatorToken({ nowMs: now, overrides: { iss: 'https://securetoken.google.com/otro' } })],
      ['other audience', emulatorToken({ nowMs: now, overrides: { aud: 'otro' } })],
      ['expired', emulatorToken({ nowMs: now, overrides: { exp: Math.floor(now / 1000) - 1 } })],
      ['issued in the future', emulatorToken({ nowMs: now + 3_600_000 })],
      ['no subject', emulatorToken({ nowMs: now, overrides: { sub: '' } })],
      ['signed, not from the emulator', emulatorToken({ nowMs: now, header: { alg: 'RS256', typ: 'JWT' } })],
    ];
    for (const [name, token] of cases) {
      const res = await api(base, 'GET', '/api/v1/parents/me/children', { token });
      assert.equal(res.status, 401, name);
      assert.equal(res.json.error, 'unauthorized', name);
      assert.match(String(res.headers.get('www-authenticate')), /Bearer/);
    }
    assert.equal((await api(base, 'POST', '/api/v1/users/me', { body: {} })).status, 401);
    assert.equal((await api(base, 'POST', '/api/v1/children/sofia-gomez/handoff')).status, 401);
  });

  test('provisions the user once and serves the family of the signed-in parent', async () => {
    const first = await api(base, 'POST', '/api/v1/users/me', { token: laura, body: {} });
    assert.equal(first.status, 201);
    assert.equal(first.json.created, true);
    assert.equal(first.json.email, 'laura.gomez@example.com');
    const second = await api(base, 'POST', '/api/v1/users/me', { token: laura, body: {} });
    assert.equal(second.status, 200);
    assert.equal(second.json.created, false);

    const { json } = await api(base, 'GET', '/api/v1/parents/me/children', { token: laura });
    assert.deepEqual(
      json.children.map((c) => [c.id, c.grade_level]),
      [
        ['sofia-gomez', 3],
        ['mateo-gomez', 1],
      ],
    );
    for (const c of json.children) {
      for (const key of [
        'id',
        'name',
        'grade_level',
        'school_profile_id',
        'school_name',
        'avatar_url',
        'active_brains',
        'indexed_chunk_counts',
      ])
        assert.ok(key in c, key);
    }
    const andres = emulatorToken({ uid: 'uid-andres', email: 'andres.rojas@example.com', nowMs: svc.clock.now() });
    const other = await api(base, 'GET', '/api/v1/parents/me/children', { token: andres });
    assert.deepEqual(
      other.json.children.map((c) => c.id),
      ['valentina-rojas'],
    );
    // One family cannot reach another family's child.
    assert.equal((await api(base, 'GET', '/api/v1/sessions?child_id=sofia-gomez', { token: andres })).status, 404);
  });

  test('sessions newest first, analyses with and without evaluation, 404 when none yet', async () => {
    const sessions = await api(base, 'GET', '/api/v1/sessions?child_id=sofia-gomez', { token: laura });
    assert.equal(sessions.status, 200);
    assert.deepEqual(
      sessions.json.map((s) => s.status),
      ['completed', 'completed', 'interrupted'],
    );
    assert.ok(sessions.json[0].started_at > sessions.json[1].started_at);
    assert.equal(sessions.json[0].duration_s, 35 * 60);

    const withEval = await api(base, 'GET', '/api/v1/sessions/ses-sofia-001/analysis', { token: laura });
    assert.equal(withEval.json.evaluation_result.items_total, 4);
    assert.equal(
      withEval.json.evaluation_result.per_item.filter((i) => i.correct === null).length,
      withEval.json.evaluation_result.skipped,
    );
    const withoutEval = await api(base, 'GET', '/api/v1/sessions/ses-sofia-002/analysis', { token: laura });
    assert.equal(withoutEval.json.evaluation_result, null);
    assert.equal((await api(base, 'GET', '/api/v1/sessions/ses-sofia-003/analysis', { token: laura })).status, 404);
    assert.equal((await api(base, 'GET', '/api/v1/sessions/ses-otra/analysis', { token: laura })).status, 404);
    assert.equal((await api(base, 'GET', '/api/v1/sessions', { token: laura })).status, 400);
    assert.equal(
      (await api(base, 'GET', `/api/v1/sessions?child_id=${encodeURIComponent('sofia gomez/x')}`, { token: laura }))
        .status,
      404,
    );
  });

  test('topics mix ready and not-ready; the lesson of the day accepts only ready topics', async () => {
    const { json } = await api(base, 'GET', '/api/v1/parents/children/mateo-gomez/topics', { token: laura });
    assert.ok(json.topics.some((t) => t.status.grounded) && json.topics.some((t) => !t.status.grounded));
    assert.ok(
      json.topics.some((t) => t.name.es === undefined),
      'un tema sin nombre en español',
    );

    const ok = await api(base, 'POST', '/api/v1/children/mateo-gomez/agenda', {
      token: laura,
      body: { subject: 'matematicas', topic: 'sumas-hasta-20', title: 'Sumas hasta 20' },
    });
    assert.equal(ok.status, 201);
    assert.equal(ok.json.status, 'pending');
    assert.equal(ok.json.title, 'Sumas hasta 20');
    assert.equal(ok.json.scheduled_for, new Date(svc.clock.now()).toISOString().slice(0, 10));
    assert.equal(ok.json.lesson_cache_id, 'lesson-cache-mateo-gomez-sumas-hasta-20');
    const read = await api(base, 'GET', '/api/v1/children/mateo-gomez/agenda', { token: laura });
    assert.equal(read.json.agenda.id, ok.json.id);

    const bad = [
      [{ subject: 'matematicas', topic: 'contar-de-2-en-2', title: 'x' }, 409],
      [{ subject: 'matematicas', topic: 'no-existe', title: 'x' }, 400],
      [{ subject: 'matematicas', topic: 'sumas-hasta-20' }, 400],
      [{ subject: 'matematicas', topic: 'sumas-hasta-20', title: 'x', scheduled_for: '2026-02-30' }, 400],
    ];
    for (const [body, status] of bad) {
      assert.equal(
        (await api(base, 'POST', '/api/v1/children/mateo-gomez/agenda', { token: laura, body })).status,
        status,
        JSON.stringify(body),
      );
    }
  });

  test('handoff codes exchange once for a child session token and expire', async () => {
    const handoff = await api(base, 'POST', '/api/v1/children/sofia-gomez/handoff', { token: laura });
    assert.equal(handoff.status, 200);
    assert.match(handoff.json.handoff_code, /^[A-Z2-9]{8}$/);
    assert.equal(Date.parse(handoff.json.expires_at) - svc.clock.now(), 60_000);

    const exchange = (code) => api(base, 'POST', '/api/v1/children/handoff/exchange', { body: { code } });
    const first = await exchange(handoff.json.handoff_code);
    assert.equal(first.status, 200);
    assert.deepEqual(Object.keys(first.json).sort(), ['child_id', 'expires_at', 'nombre', 'session_token']);
    assert.equal(first.json.nombre, 'Sofía');
    assert.equal(first.json.child_id, 'sofia-gomez');
    const reused = await exchange(handoff.json.handoff_code);
    assert.equal(reused.status, 400);
    assert.equal(reused.json.error, 'handoff_code_used');

    const late = await api(base, 'POST', '/api/v1/children/sofia-gomez/handoff', { token: laura });
    svc.clock.advance(60_000);
    assert.equal((await exchange(late.json.handoff_code)).json.error, 'handoff_code_expired');
    assert.equal((await exchange('NOEXISTE')).json.error, 'invalid_handoff_code');
    assert.equal((await exchange(42)).status, 400);

    await control(base, 'POST', '/handoff', { ttl_ms: 5_000 });
    const short = await api(base, 'POST', '/api/v1/children/mateo-gomez/handoff', { token: laura });
    assert.equal(Date.parse(short.json.expires_at) - svc.clock.now(), 5_000);
    assert.equal((await api(base, 'POST', '/api/v1/children/nadie/handoff', { token: laura })).status, 404);
  });

  test('forced statuses apply per endpoint, for a count or until cleared', async () => {
    assert.equal((await control(base, 'POST', '/force', { endpoint: 'handoff', status: 429, count: 2 })).status, 200);
    assert.equal((await control(base, 'POST', '/force', { endpoint: 'children', status: 500 })).status, 200);
    assert.equal((await control(base, 'POST', '/force', { endpoint: 'analysis', status: 404 })).status, 200);
    const h1 = await api(base, 'POST', '/api/v1/children/sofia-gomez/handoff', { token: laura });
    assert.equal(h1.status, 429);
    assert.equal(h1.headers.get('retry-after'), '5');
    assert.equal((await api(base, 'POST', '/api/v1/children/sofia-gomez/handoff', { token: laura })).status, 429);
    assert.equal((await api(base, 'POST', '/api/v1/children/sofia-gomez/handoff', { token: laura })).status, 200);
    for (let i = 0; i < 3; i += 1)
      assert.equal((await api(base, 'GET', '/api/v1/parents/me/children', { token: laura })).status, 500);
    assert.equal((await api(base, 'GET', '/api/v1/sessions/ses-sofia-001/analysis', { token: laura })).status, 404);
    await control(base, 'DELETE', '/force', { endpoint: 'children' });
    assert.equal((await api(base, 'GET', '/api/v1/parents/me/children', { token: laura })).status, 200);
    assert.equal((await control(base, 'POST', '/force', { endpoint: 'nada', status: 500 })).status, 400);
    assert.equal((await control(base, 'POST', '/force', { endpoint: 'children', status: 200 })).status, 400);
  });

  test('an empty family preset gives a parent without children', async () => {
    await control(base, 'POST', '/family', { email: 'laura.gomez@example.com', preset: 'empty' });
    const { json } = await api(base, 'GET', '/api/v1/parents/me/children', { token: laura });
    assert.deepEqual(json.children, []);
  });

  test('answers CORS for the app origin, echoes the correlation id, and keeps pages off the control API', async () => {
    const preflight = await fetch(`${base}/api/v1/parents/me/children`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'korvik://localhost',
        'Access-Control-Request-Method': 'GET',
        'Access-Control-Request-Headers': 'authorization,x-correlation-id,x-korvik-client,content-type',
      },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), 'korvik://localhost');
    assert.match(String(preflight.headers.get('access-control-allow-headers')), /x-korvik-client/);

    const cid = '3f2a1b4c-1d2e-4f3a-9b8c-7d6e5f4a3b2c';
    const res = await api(base, 'GET', '/api/v1/parents/me/children', {
      token: laura,
      headers: { Origin: 'korvik://localhost', 'X-Correlation-ID': cid },
    });
    assert.equal(res.headers.get('access-control-allow-origin'), 'korvik://localhost');
    assert.equal(res.headers.get('x-correlation-id'), cid);

    const foreign = await fetch(`${base}/api/v1/parents/me/children`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://malo.example', 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(foreign.status, 403);
    const fromPage = await api(base, 'POST', '/__control/reset', {
      body: {},
      headers: { Origin: 'korvik://localhost' },
    });
    assert.equal(fromPage.status, 403);
  });
});

describe('tutoring stand-in CORS for any origin', () => {
  test('the any-origin switch answers preflights for every origin', async () => {
    const { createCorsPolicy } = await import('../src/http/cors.js');
    const svc = await startTutoring({ cors: createCorsPolicy({ anyOrigin: true }) });
    try {
      const res = await fetch(`${svc.url}/api/v1/sessions`, {
        method: 'OPTIONS',
        headers: {
          Origin: 'http://pruebas.example:8080',
          'Access-Control-Request-Method': 'GET',
          'Access-Control-Request-Headers': 'x-cualquiera',
        },
      });
      assert.equal(res.status, 204);
      assert.equal(res.headers.get('access-control-allow-origin'), 'http://pruebas.example:8080');
    } finally {
      await svc.stop();
    }
  });
});
