// @ts-check
// The WebDriver client against a small fake W3C endpoint: request shapes and error values.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { ELEMENT_KEY, KEYS, WebDriverClient, WebDriverError, appCapabilities } from '../harness/webdriver.mjs';

describe('WebDriver client', () => {
  let server;
  let url;
  const requests = [];
  before(async () => {
    server = createServer(async (req, res) => {
      let body = '';
      for await (const c of req) body += c;
      const parsed = body ? JSON.parse(body) : undefined;
      requests.push({ method: req.method, path: req.url, body: parsed });
      const reply = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ value }));
      };
      if (req.url === '/session' && req.method === 'POST') return reply(200, { sessionId: 's1', capabilities: {} });
      if (req.url === '/session/s1/execute/sync')
        return reply(200, parsed.script.includes('__KORVIK__') ? 'object' : null);
      if (req.url === '/session/s1/execute/async') return reply(200, { ok: true, value: 42 });
      if (req.url === '/session/s1/element' && parsed.value === '#falta')
        return reply(404, { error: 'no such element', message: 'no está', stacktrace: '' });
      if (req.url === '/session/s1/element') return reply(200, { [ELEMENT_KEY]: 'e7' });
      if (req.url === '/session/s1/element/e7/click') return reply(200, null);
      if (req.url === '/session/s1/element/e7/value') return reply(200, null);
      if (req.url === '/session/s1/actions') return reply(200, null);
      if (req.url === '/session/s1/element/e7/clear') return reply(200, null);
      if (req.url === '/session/s1/screenshot') return reply(200, Buffer.from('png!').toString('base64'));
      if (req.url === '/session/s1' && req.method === 'DELETE') return reply(200, null);
      return reply(404, { error: 'unknown command', message: req.url, stacktrace: '' });
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', () => r(undefined)));
    url = `http://127.0.0.1:${/** @type {import('node:net').AddressInfo} */ (server.address()).port}`;
  });
  after(() => server.close());

  test('drives a session with the app capabilities and W3C commands', async () => {
    const client = new WebDriverClient(url);
    await client.newSession(appCapabilities('/abs/korvik-desktop'));
    assert.deepEqual(requests[0].body, {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: '/abs/korvik-desktop', args: ['--automation'] } },
      },
    });
    assert.equal(await client.executeScript('return typeof window.__KORVIK__'), 'object');
    assert.equal(await client.evaluate('Promise.resolve(42)'), 42);
    const element = await client.findElement('css selector', 'button');
    assert.equal(element, 'e7');
    await client.click(element);
    await client.sendKeys(element, '12');
    assert.deepEqual(requests.at(-1).body, { text: '12' });
    assert.equal((await client.screenshot()).toString(), 'png!');
    await client.deleteSession();
    assert.equal(requests.at(-1).method, 'DELETE');
    assert.throws(() => client.executeScript('1'), /No hay sesión/);
  });

  test('input actions: a press-and-hold is one pointer sequence on the element, a chord presses then releases in reverse', async () => {
    const client = new WebDriverClient(url);
    await client.newSession(appCapabilities('/x'));
    requests.length = 0;
    await client.pressAndHold('e7', 1700);
    assert.deepEqual(
      requests.map((r) => `${r.method} ${r.path}`),
      ['POST /session/s1/actions', 'DELETE /session/s1/actions'],
    );
    const [pointer] = requests[0].body.actions;
    assert.equal(pointer.type, 'pointer');
    assert.deepEqual(
      pointer.actions.map((a) => a.type),
      ['pointerMove', 'pointerDown', 'pause', 'pointerUp'],
    );
    assert.deepEqual(pointer.actions[0].origin, { [ELEMENT_KEY]: 'e7' });
    assert.equal(pointer.actions[2].duration, 1700);
    requests.length = 0;
    await client.pressKeys([KEYS.Control, 'w']);
    assert.deepEqual(requests[0].body.actions[0].actions, [
      { type: 'keyDown', value: '\uE009' },
      { type: 'keyDown', value: 'w' },
      { type: 'keyUp', value: 'w' },
      { type: 'keyUp', value: '\uE009' },
    ]);
    await client.clear('e7');
    assert.equal(requests.at(-1).path, '/session/s1/element/e7/clear');
  });

  test('W3C errors become WebDriverError values; waiting retries missing elements', async () => {
    const client = new WebDriverClient(url);
    await client.newSession(appCapabilities('/x'));
    await assert.rejects(
      client.findElement('css selector', '#falta'),
      (err) => err instanceof WebDriverError && err.error === 'no such element' && err.status === 404,
    );
    await assert.rejects(
      client.waitForElement('css selector', '#falta', { timeoutMs: 300 }),
      /Tiempo agotado esperando el elemento #falta/,
    );
    await assert.rejects(client.title(), (/** @type {any} */ err) => err.error === 'unknown command');
  });
});
