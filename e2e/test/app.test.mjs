// @ts-check
// The real app under Xvfb + openbox, driven by WebKitWebDriver against the stand-ins. The world (display,
// microphone, keyring, emulator, stand-ins, driver) starts once for the whole suite; each group opens its own
// session, which launches a fresh app process. The parent's sign-in persists between app processes, as it
// does for a user, so the order matters: the sign-in group starts signed out and ends signed out.
//
// KORVIK_E2E_GROUPS=signin,lesson runs only those groups; KORVIK_E2E_WORLD=<file> joins a world started with
// `node e2e/harness/world.mjs --webdriver --state <file>` instead of starting one (quick reruns).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { APP_BINARY, createRunDir } from '../harness/paths.mjs';
import { endAppsOfRun } from '../harness/processes.mjs';
import { appCapabilities } from '../harness/webdriver.mjs';
import { joinWorld, startWorld } from '../harness/world.mjs';
import { escapeTests } from './app/escape.mjs';
import { exitTests } from './app/exit.mjs';
import { faultTests } from './app/faults.mjs';
import { lessonTests } from './app/lesson.mjs';
import { parentTests } from './app/parent.mjs';
import { shellTests } from './app/shell.mjs';
import { signInTests } from './app/signin.mjs';

// Run by hand without a built app the suite is skipped; in the test tier (KORVIK_APP set) a missing app fails.
const appBuilt = existsSync(APP_BINARY) || Boolean(process.env.KORVIK_APP);
/** @type {[string, (t: import('node:test').TestContext, ctx: any) => Promise<unknown>][]} */
const GROUPS = [
  ['shell', shellTests],
  ['signin', signInTests],
  ['parent', parentTests],
  ['lesson', lessonTests],
  ['faults', faultTests],
  // The ways out: the app ends itself here and the parent is signed out.
  ['exit', exitTests],
  // Last: strict against every escape, signed in again; what it leaves behind reaches no other group.
  ['escape', escapeTests],
];
// After each group every app process of the run still alive is ended (endAppsOfRun): a group that ends in strict
// cannot close its window through the driver (the close is refused, as it must be), and a strict window left
// behind would hold the keyboard and come back to the front over the next group's app.

const chosen = process.env.KORVIK_E2E_GROUPS ? new Set(process.env.KORVIK_E2E_GROUPS.split(',')) : null;

test(
  'Korvik Desktop in the real window',
  { timeout: 1_800_000, skip: !appBuilt && `falta ${APP_BINARY}` },
  async (t) => {
    const runDir = createRunDir();
    t.diagnostic(`artefactos en ${runDir}`);
    const world = process.env.KORVIK_E2E_WORLD
      ? joinWorld(process.env.KORVIK_E2E_WORLD)
      : await startWorld({ runDir, webdriver: true, ports: 'profile', display: true });
    const env = { ...process.env, ...world.env };
    const { client } = world.webdriver;
    const withSession = async (fn) => {
      await client.newSession(appCapabilities(APP_BINARY));
      try {
        await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
        await fn({ client, env, runDir, urls: world.urls, world });
      } finally {
        await client.deleteSession().catch(() => {});
        await endAppsOfRun(env.HOME ?? '');
      }
    };
    try {
      for (const [name, group] of GROUPS) {
        if (chosen && !chosen.has(name)) continue;
        await withSession((ctx) => group(t, ctx));
      }
    } finally {
      await world.stop();
    }
    t.diagnostic(`capturas en ${runDir}/screens`);
    assert.ok(true);
  },
);
