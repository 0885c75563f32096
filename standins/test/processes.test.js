// @ts-check
// The two entry points as real processes: the stand-ins and the official Auth emulator, with a whole
// sign-in through them, stopped by signal with nothing left behind.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { api, CLIENT_ID, CLIENT_SECRET, freePort, pkcePair } from './helpers.js';

const SRC = join(dirname(fileURLToPath(import.meta.url)), '..', 'src');

/** Starts a node entry point in its own process group and resolves with its ready line. */
function startEntry(file, args, readyPattern, timeoutMs = 120_000) {
  const child = spawn(process.execPath, [join(SRC, file), ...args], {
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (c) => {
    stderr += c;
  });
  const ready = new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`sin línea de listo; stderr:\n${stderr}`)), timeoutMs);
    child.stdout.on('data', (c) => {
      out += c;
      const m = readyPattern.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`terminó con código ${code} antes de estar listo; stderr:\n${stderr}`));
    });
  });
  return { child, ready };
}

function groupAlive(pgid) {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

async function stopEntry(child) {
  if (child.exitCode !== null) return child.exitCode;
  child.kill('SIGTERM');
  const [code] = await once(child, 'exit');
  return code;
}

describe('stand-in processes', () => {
  let standins;
  let emulator;
  let urls;
  let emulatorPort;

  before(async () => {
    emulatorPort = await freePort();
    standins = startEntry(
      'main.js',
      ['--google-port', '0', '--tutoring-port', '0', '--quiet'],
      /Sustitutos listos: google=(\S+) tutoria=(\S+)/,
    );
    emulator = startEntry(
      'emulator.js',
      [
        '--port',
        String(emulatorPort),
        '--hub-port',
        String(await freePort()),
        '--logging-port',
        String(await freePort()),
      ],
      /Emulador de Firebase Auth listo en (\S+)/,
    );
    const [, google, tutoring] = await standins.ready;
    urls = { google, tutoring, emulator: (await emulator.ready)[1] };
  });

  after(async () => {
    for (const entry of [standins, emulator]) if (entry) await stopEntry(entry.child).catch(() => {});
  });

  test('a Google code becomes an emulator session the tutoring service accepts', async () => {
    const { verifier, challenge } = pkcePair();
    const redirectUri = 'http://127.0.0.1:40123';
    const authorize = new URL('/o/oauth2/v2/auth', urls.google);
    Object.entries({
      client_id: CLIENT_ID,
      redirect_uri: redirectUri,
      response_type: 'code',
      scope: 'openid email profile',
      code_challenge: challenge,
      code_challenge_method: 'S256',
      state: 'xyz',
      korvik_auto_approve: 'laura.gomez@example.com',
    }).forEach(([k, v]) => authorize.searchParams.set(k, v));
    const redirect = new URL(String((await fetch(authorize, { redirect: 'manual' })).headers.get('location')));
    const tokenRes = await fetch(`${urls.google}/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        grant_type: 'authorization_code',
        code: String(redirect.searchParams.get('code')),
        code_verifier: verifier,
        client_id: CLIENT_ID,
        client_secret: CLIENT_SECRET,
        redirect_uri: redirectUri,
      }),
    });
    const { id_token: googleIdToken } = await tokenRes.json();

    const signIn = await fetch(
      `${urls.emulator}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=demo-korvik-api-key`,
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          postBody: `id_token=${googleIdToken}&providerId=google.com`,
          requestUri: 'http://localhost',
          returnSecureToken: true,
        }),
      },
    );
    const session = await signIn.json();
    assert.equal(signIn.status, 200, JSON.stringify(session));
    assert.equal(session.email, 'laura.gomez@example.com');
    assert.equal(session.displayName, 'Laura Gómez');

    const provisioned = await api(urls.tutoring, 'POST', '/api/v1/users/me', { token: session.idToken, body: {} });
    assert.equal(provisioned.status, 201);
    const children = await api(urls.tutoring, 'GET', '/api/v1/parents/me/children', { token: session.idToken });
    assert.equal(children.json.children[0].id, 'sofia-gomez');
  });

  test('SIGTERM stops both entry points and everything they started', async () => {
    for (const entry of [standins, emulator]) {
      const code = await stopEntry(entry.child);
      assert.equal(code, 0);
      assert.equal(groupAlive(entry.child.pid), false, 'no process left in the group');
    }
    await assert.rejects(fetch(`${urls.emulator}/`), 'the emulator port is closed');
    await assert.rejects(fetch(`${urls.tutoring}/__control/state`));
  });
});
