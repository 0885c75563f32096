// @ts-check
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { control, emulatorToken, openSocket, startTutoring } from './helpers.js';

describe('realtime endpoint', () => {
  let svc;
  let url;
  let token;
  const connect = (headers) => openSocket(url, { headers });

  before(async () => {
    svc = await startTutoring();
    url = `${svc.url.replace(/^http/, 'ws')}/v1/session/ws`;
  });
  after(() => svc.stop());
  beforeEach(async () => {
    await control(svc.url, 'POST', '/reset');
    token = emulatorToken({ nowMs: svc.clock.now() });
  });

  test('refuses the handshake without a valid bearer token (401) or app version (400)', async () => {
    const cases = [
      [{ 'X-App-Version': '0.1.1' }, 401],
      [{ Authorization: 'Bearer token-falso', 'X-App-Version': '0.1.1' }, 401],
      [{ Authorization: `Basic ${token}`, 'X-App-Version': '0.1.1' }, 401],
      [
        {
          Authorization: `Bearer ${emulatorToken({ nowMs: svc.clock.now(), overrides: { aud: 'otro' } })}`,
          'X-App-Version': '0.1.1',
        },
        401,
      ],
      [{ Authorization: `Bearer ${token}` }, 400],
    ];
    for (const [headers, status] of cases) {
      const client = connect(headers);
      await assert.rejects(
        client.opened,
        (/** @type {any} */ err) => err.status === status,
        JSON.stringify(Object.keys(headers)),
      );
    }
    const { json } = await control(svc.url, 'GET', '/realtime');
    assert.deepEqual(
      json.refusals.map((r) => r.status),
      [401, 401, 401, 401, 400],
    );
  });

  test('echoes text and binary, answers pings, and records the handshake', async () => {
    const client = connect({ Authorization: `Bearer ${token}`, 'X-App-Version': '0.1.1' });
    await client.opened;
    client.ws.send('{"type":"hola"}');
    client.ws.send('');
    const echoed = await client.next((m) => m.type === 'hola');
    assert.deepEqual(echoed, { type: 'hola' });
    const binary = new Promise((resolve) => client.ws.once('message', (data, isBinary) => isBinary && resolve(data)));
    client.ws.send(Buffer.from([1, 2, 3, 250]));
    assert.deepEqual([...(await binary)], [1, 2, 3, 250]);
    const pong = new Promise((resolve) => client.ws.once('pong', resolve));
    client.ws.ping();
    await pong;
    client.ws.close();
    await client.closed;
    const { json } = await control(svc.url, 'GET', '/realtime');
    const record = json.connections.at(-1);
    assert.equal(record.app_version, '0.1.1');
    assert.equal(record.uid, 'uid-laura');
    assert.deepEqual(record.texts, ['{"type":"hola"}', '']);
    assert.deepEqual(record.binaries, [4]);
    assert.equal(record.pings, 1);
    assert.equal(record.close.code, 1005, 'a close frame without a code');
  });

  test('control closes with a code, drops the connection, pushes messages and refuses handshakes', async () => {
    const headers = { Authorization: `Bearer ${token}`, 'X-App-Version': '0.1.1' };
    const a = connect(headers);
    await a.opened;
    await control(svc.url, 'POST', '/realtime', { action: 'send', text: 'desde el servicio' });
    await a.next((m) => m === 'desde el servicio');
    const closed = await control(svc.url, 'POST', '/realtime', { action: 'close', code: 4001, reason: 'adios' });
    assert.equal(closed.json.affected, 1);
    assert.deepEqual(await a.closed, { code: 4001, reason: 'adios' });

    const b = connect(headers);
    await b.opened;
    await control(svc.url, 'POST', '/realtime', { action: 'drop' });
    assert.equal((await b.closed).code, 1006, 'no closing handshake');

    await control(svc.url, 'POST', '/realtime', { action: 'reject', status: 503, count: 1 });
    await assert.rejects(connect(headers).opened, (/** @type {any} */ err) => err.status === 503);
    const c = connect(headers);
    await c.opened;
    c.ws.close();
    await c.closed;

    assert.equal((await control(svc.url, 'POST', '/realtime', { action: 'close', code: 1006 })).status, 400);
    assert.equal((await control(svc.url, 'POST', '/realtime', { action: 'explotar' })).status, 400);
  });
});
