// @ts-check
// Shared fixtures of the stand-ins' tests: in-process servers on free ports, tokens in the emulator's
// format, PKCE pairs and a WebSocket client that queues what it receives.
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:net';
import WebSocket from 'ws';
import { manualClock } from '../src/clock.js';
import { encodeUnsigned } from '../src/jwt.js';
import { createGoogleStandin } from '../src/google/server.js';
import { createTutoringStandin } from '../src/tutoring/server.js';
import { DEFAULT_VOICE_SETTINGS } from '../src/tutoring/voice/settings.js';

export const CLIENT_ID = 'korvik-desktop-local.apps.googleusercontent.com';
export const CLIENT_SECRET = 'korvik-local-client-secret';
export const PROJECT = 'demo-korvik';

export function pkcePair() {
  const verifier = randomBytes(32).toString('base64url');
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
}

/**
 * An ID token shaped like the Auth emulator's; `overrides` replace claims, `header` the JOSE header.
 * @param {{ uid?: string, email?: string, name?: string, nowMs?: number, overrides?: Record<string, unknown>,
 *   header?: Record<string, unknown> }} [claims]
 */
export function emulatorToken({
  uid = 'uid-laura',
  email = 'laura.gomez@example.com',
  name = 'Laura Gómez',
  nowMs = Date.now(),
  overrides = {},
  header,
} = {}) {
  const iat = Math.floor(nowMs / 1000);
  const payload = {
    name,
    email,
    email_verified: true,
    auth_time: iat,
    user_id: uid,
    firebase: { identities: { email: [email] }, sign_in_provider: 'google.com' },
    iat,
    exp: iat + 3600,
    aud: PROJECT,
    iss: `https://securetoken.google.com/${PROJECT}`,
    sub: uid,
    ...overrides,
  };
  if (!header) return encodeUnsigned(payload);
  const b = (/** @type {unknown} */ o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${b(header)}.${b(payload)}.c2lnbmF0dXJl`;
}

/** @param {Record<string, any>} [options] */
export async function startGoogle(options = {}) {
  const clock = options.clock ?? manualClock(Date.now());
  const server = createGoogleStandin({ clientId: CLIENT_ID, clientSecret: CLIENT_SECRET, clock, ...options });
  await server.start();
  return Object.assign(server, { clock });
}

/** @param {{ voice?: Record<string, unknown>, [option: string]: any }} [options] */
export async function startTutoring({ voice = {}, ...options } = {}) {
  const clock = options.clock ?? manualClock(Date.now());
  const server = createTutoringStandin({
    clock,
    voiceSettings: /** @type {any} */ ({ ...DEFAULT_VOICE_SETTINGS, pace: 'fast', ...voice }),
    ...options,
  });
  await server.start();
  return Object.assign(server, { clock });
}

export async function freePort() {
  const srv = createServer();
  await new Promise((r) => srv.listen(0, '127.0.0.1', () => r(undefined)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (srv.address());
  await new Promise((r) => srv.close(r));
  return port;
}

/**
 * Calls the REST API with an optional bearer token and JSON body.
 * @param {string} base
 * @param {string} method
 * @param {string} path
 * @param {{ token?: string | null, body?: unknown, headers?: Record<string, string> }} [options]
 */
export async function api(base, method, path, { token, body, headers = {} } = {}) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: {
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    body: body !== undefined ? JSON.stringify(body) : undefined,
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = null;
  }
  return { status: res.status, json, text, headers: res.headers };
}

export const control = (base, method, path, body) =>
  api(base, method, `/__control${path}`, { body: body ?? (method === 'GET' ? undefined : {}) });

/** A WebSocket client that keeps every text message (parsed) and counts binary ones. */
export function openSocket(url, options) {
  const ws = new WebSocket(url, options);
  const texts = [];
  const binaries = [];
  const waiters = [];
  const check = () => {
    for (const w of [...waiters]) {
      const found = texts.slice(w.from).findIndex(w.predicate);
      if (found >= 0) {
        waiters.splice(waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve(texts[w.from + found]);
      }
    }
  };
  ws.on('message', (data, isBinary) => {
    if (isBinary) binaries.push(data);
    else {
      try {
        texts.push(JSON.parse(data.toString()));
      } catch {
        texts.push(data.toString());
      }
      check();
    }
  });
  const opened = new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
    ws.once('unexpected-response', (_req, res) =>
      reject(Object.assign(new Error(`HTTP ${res.statusCode}`), { status: res.statusCode })),
    );
  });
  opened.catch(() => {});
  const closed = new Promise((resolve) =>
    ws.on('close', (code, reason) => resolve({ code, reason: reason.toString() })),
  );
  return {
    ws,
    texts,
    binaries,
    opened,
    closed,
    /** Resolves with the first text message (from index `from` on) that matches. */
    next(predicate, { timeoutMs = 10_000, from = 0 } = {}) {
      return new Promise((resolve, reject) => {
        const w = { predicate, from, resolve };
        w.timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(w), 1);
          reject(new Error(`Mensaje esperado no llegó; recibidos: ${texts.map((t) => t.type ?? t).join(', ')}`));
        }, timeoutMs);
        waiters.push(w);
        check();
      });
    },
    sendJson: (obj) => ws.send(JSON.stringify(obj)),
  };
}

/** 16 kHz s16le PCM: `ms` of a tone at `amplitude` (0 gives silence). */
export function pcm16k(ms, amplitude = 0, freq = 220) {
  const samples = Math.round((ms / 1000) * 16000);
  const buf = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1)
    buf.writeInt16LE(Math.round(amplitude * Math.sin((2 * Math.PI * freq * i) / 16000)), i * 2);
  return buf;
}
