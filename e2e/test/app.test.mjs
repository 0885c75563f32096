// The real app under Xvfb + openbox, driven by WebKitWebDriver against the stand-ins. The world (display,
// microphone, keyring, emulator, stand-ins, driver) starts once for the whole suite; each group opens its own
// session, which launches a fresh app process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { APP_BINARY, createRunDir } from '../harness/paths.mjs';
import { appCapabilities } from '../harness/webdriver.mjs';
import { startWorld } from '../harness/world.mjs';
import { shellTests } from './app/shell.mjs';

const appBuilt = existsSync(APP_BINARY);

test('Korvik Desktop in the real window', { timeout: 1_800_000, skip: !appBuilt && `falta ${APP_BINARY}` }, async (t) => {
  const runDir = createRunDir();
  t.diagnostic(`artefactos en ${runDir}`);
  const world = await startWorld({ runDir, webdriver: true, ports: 'profile', display: true });
  const env = { ...process.env, ...world.env };
  const { client } = world.webdriver;
  const withSession = async (fn) => {
    await client.newSession(appCapabilities(APP_BINARY));
    try {
      await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
      await fn({ client, env, runDir, urls: world.urls, world });
    } finally {
      await client.deleteSession().catch(() => {});
    }
  };
  try {
    await withSession((ctx) => shellTests(t, ctx));
  } finally {
    await world.stop();
  }
  assert.ok(true);
});
