// @ts-check
// The fake default browser: the desktop's URL openers reach it, and it never leaves the loopback.
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { installFakeBrowser, visit } from '../harness/browser.mjs';
import { openLoopbackReceiver } from '../harness/loopback.mjs';

describe('fake default browser', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvik-navegador-'));
  after(() => rmSync(dir, { recursive: true, force: true }));
  /** @type {NodeJS.ProcessEnv} */
  const env = { ...process.env, HOME: dir, XDG_DATA_HOME: join(dir, 'data'), XDG_CONFIG_HOME: join(dir, 'config') };
  Object.assign(
    env,
    installFakeBrowser({
      dataHome: env.XDG_DATA_HOME,
      configHome: env.XDG_CONFIG_HOME,
      logFile: join(dir, 'navegador.log'),
    }),
  );

  /** @type {[string, string[]][]} */
  const openers = [
    ['gio', ['open']],
    ['xdg-open', []],
  ];
  for (const [tool, args] of openers) {
    test(`${tool} opens http links with it, and it reaches a loopback receiver`, async () => {
      const receiver = await openLoopbackReceiver();
      execFile(tool, [...args, `${receiver.redirectUri}/?code=4%2F0Ab&state=xyz`], { env }, () => {});
      const timeout = new Promise((resolve) => setTimeout(() => resolve(null), 15_000));
      const got = await Promise.race([receiver.result, timeout]);
      receiver.close();
      assert.deepEqual(got, { code: '4/0Ab', state: 'xyz', error: null });
    });
  }

  test('never visits addresses outside the loopback interface', async () => {
    const lines = [];
    const hops = await visit('https://accounts.google.com/o/oauth2/v2/auth?client_id=x', { log: (l) => lines.push(l) });
    assert.deepEqual(hops, [{ url: 'https://accounts.google.com/o/oauth2/v2/auth?client_id=x', status: null }]);
    assert.match(lines[0], /fuera de loopback/);
    assert.match(readFileSync(join(dir, 'navegador.log'), 'utf8'), /abrir http:\/\/127\.0\.0\.1/);
  });
});
