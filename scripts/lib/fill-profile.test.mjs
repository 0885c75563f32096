import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { fillProfile, variableFor } from './fill-profile.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const production = join(here, '../../profiles/production.json');

test('each placeholder is named by its path and filled from its variable', () => {
  const profile = {
    apiBaseUrl: 'https://api.korvik.app',
    google: { clientId: 'REEMPLAZAR-client-id.apps.googleusercontent.com', clientSecret: 'REEMPLAZAR' },
    firebase: { messagingSenderId: 'REEMPLAZAR' },
    csp: { connectSrc: ['https://x', 'REEMPLAZAR'] },
  };
  const { profile: filled, unfilled } = fillProfile(profile, {
    KORVIK_GOOGLE_CLIENT_ID: '123.apps.googleusercontent.com',
    KORVIK_FIREBASE_MESSAGING_SENDER_ID: '',
  });
  assert.deepEqual(filled, {
    apiBaseUrl: 'https://api.korvik.app',
    google: { clientId: '123.apps.googleusercontent.com', clientSecret: 'REEMPLAZAR' },
    firebase: { messagingSenderId: 'REEMPLAZAR' },
    csp: { connectSrc: ['https://x', 'REEMPLAZAR'] },
  });
  // An empty variable fills nothing.
  assert.deepEqual(unfilled, [
    { path: 'google.clientSecret', variable: 'KORVIK_GOOGLE_CLIENT_SECRET' },
    { path: 'firebase.messagingSenderId', variable: 'KORVIK_FIREBASE_MESSAGING_SENDER_ID' },
    { path: 'csp.connectSrc.1', variable: 'KORVIK_CSP_CONNECT_SRC_1' },
  ]);
  assert.equal(variableFor(['updater', 'pubkey']), 'KORVIK_UPDATER_PUBKEY');
});

test('the production profile is refused until every placeholder is filled, unless a test package is asked for', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvik-profile-'));
  try {
    const script = join(here, 'fill-profile.mjs');
    const out = join(dir, 'perfil.json');
    const clean = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('KORVIK_')));
    const refused = spawnSync(process.execPath, [script, production, out], { env: clean, encoding: 'utf8' });
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /marcadores de posición sin completar/);
    assert.match(refused.stderr, /KORVIK_GOOGLE_CLIENT_ID/);

    execFileSync(process.execPath, [script, production, out, '--allow-placeholders'], { env: clean, stdio: 'pipe' });
    assert.match(readFileSync(out, 'utf8'), /REEMPLAZAR/);

    const { unfilled } = fillProfile(JSON.parse(readFileSync(production, 'utf8')), {});
    const env = { ...clean, ...Object.fromEntries(unfilled.map((u) => [u.variable, `valor-de-${u.variable}`])) };
    execFileSync(process.execPath, [script, production, out], { env, stdio: 'pipe' });
    const filled = readFileSync(out, 'utf8');
    assert.doesNotMatch(filled, /REEMPLAZAR/);
    assert.match(filled, /valor-de-KORVIK_UPDATER_PUBKEY/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
