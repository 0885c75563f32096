#!/usr/bin/env node
// Screenshots of the built web UI (dist/) in headless Chromium, driven over the DevTools protocol (pipe), with a
// fake desktop-shell bridge injected into the page. One local server is both the page's origin and the browser's
// proxy, so the build's own service addresses (identity emulator, Google sign-in, tutoring REST) reach small fakes
// here and the real sign-in code runs end to end.
// Usage: npm run build -w web && npm run screens -w web [-- <output dir>]   (default test-output/web-screens)
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { CHROMIUM, HEADLESS_CHROMIUM_FLAGS } from './chromium.mjs';

const repo = resolve(import.meta.dirname, '../..');
const dist = join(repo, 'dist');
const outDir = resolve(process.argv[2] ?? join(repo, 'test-output/web-screens'));
const profile = JSON.parse(
  readFileSync(join(repo, 'profiles', `${process.env.KORVIK_PROFILE ?? 'local'}.json`), 'utf8'),
);
const WIDTH = 1280;
const HEIGHT = 800;

if (!existsSync(join(dist, 'index.html'))) {
  console.error('screens: falta dist/index.html; ejecuta antes npm run build -w web');
  process.exit(1);
}

// ---------------------------------------------------------------- fakes of the outside services

const b64url = (v) => Buffer.from(JSON.stringify(v)).toString('base64url');
const USER = { localId: 'screens-uid', email: 'ana.rios@example.com', displayName: 'Ana Ríos' };
function idToken() {
  const now = Math.floor(Date.now() / 1000);
  return `${b64url({ alg: 'none', typ: 'JWT' })}.${b64url({
    iss: `https://securetoken.google.com/${profile.firebase.projectId}`,
    aud: profile.firebase.projectId,
    sub: USER.localId,
    user_id: USER.localId,
    email: USER.email,
    name: USER.displayName,
    iat: now,
    exp: now + 3600,
    auth_time: now,
    firebase: { sign_in_provider: 'google.com', identities: {} },
  })}.`;
}

const CHILDREN = [
  {
    id: 'child-1',
    name: 'Valentina Ríos',
    grade_level: 3,
    school_profile_id: null,
    school_name: 'Colegio Los Andes',
    avatar_url: null,
    active_brains: ['public', 'school', 'family'],
    indexed_chunk_counts: { public: 10, school: 5, family: 1 },
  },
  {
    id: 'child-2',
    name: 'Mateo Ríos',
    grade_level: 1,
    school_profile_id: null,
    school_name: null,
    avatar_url: null,
    active_brains: ['public'],
    indexed_chunk_counts: { public: 10, school: 0, family: 0 },
  },
];

/** Answer of a fake service for one request, or null when nothing matches. */
function fakeService(host, method, path) {
  const [pathname] = path.split('?');
  if (host === `127.0.0.1:${profile.standins?.authEmulatorPort ?? 9099}`) {
    if (pathname.endsWith('/accounts:signInWithIdp'))
      return {
        ...USER,
        idToken: idToken(),
        refreshToken: 'screens-refresh',
        expiresIn: '3600',
        providerId: 'google.com',
        federatedId: 'g-1',
        kind: 'identitytoolkit#VerifyAssertionResponse',
      };
    if (pathname.endsWith('/accounts:lookup'))
      return {
        kind: 'identitytoolkit#GetAccountInfoResponse',
        users: [
          {
            ...USER,
            emailVerified: true,
            providerUserInfo: [
              { providerId: 'google.com', rawId: 'g-1', email: USER.email, displayName: USER.displayName },
            ],
            lastLoginAt: String(Date.now()),
            createdAt: String(Date.now()),
          },
        ],
      };
    if (pathname.endsWith('/token'))
      return {
        access_token: idToken(),
        id_token: idToken(),
        expires_in: '3600',
        refresh_token: 'screens-refresh',
        token_type: 'Bearer',
        user_id: USER.localId,
      };
    return {};
  }
  if (host === `127.0.0.1:${profile.standins?.googlePort ?? 8788}` && pathname === '/token' && method === 'POST')
    return {
      id_token: `${b64url({ alg: 'none' })}.${b64url({ sub: 'g-1', email: USER.email, name: USER.displayName })}.`,
      token_type: 'Bearer',
    };
  if (host === `127.0.0.1:${profile.standins?.tutoringPort ?? 8787}`) {
    if (pathname === '/api/v1/users/me') return {};
    if (pathname === '/api/v1/parents/me/children') return { children: CHILDREN };
    if (pathname === '/api/v1/sessions') return [];
    if (pathname.endsWith('/topics')) return { topics: [] };
    return null;
  }
  return null;
}

// ---------------------------------------------------------------- the page side: a fake shell bridge

const FAKE_BRIDGE = `
(() => {
  const listeners = new Map();
  let mode = null;
  const emit = (event, payload) => { for (const h of [...(listeners.get(event) ?? [])]) h(payload); };
  const commands = {
    oauth_start_loopback: () => 53123,
    'plugin:shell|open': ({ path }) => {
      const state = new URL(path).searchParams.get('state');
      setTimeout(() => emit('oauth://callback', { code: 'screens-code', state }), 200);
      return null;
    },
    kid_safe_apply: ({ args }) => { mode = args.mode; return null; },
    kid_safe_get_mode: () => mode,
    kid_safe_reset_inactivity: () => null,
    kid_safe_report_shortcut: () => null,
    kid_safe_verify_pin: () => { throw 'not_implemented'; },
    start_mic_capture: () => null,
    stop_mic_capture: () => null,
  };
  window.__KORVIK__ = {
    invoke: async (command, args = {}) => {
      const fn = commands[command];
      if (!fn) throw 'comando desconocido: ' + command;
      return fn(args);
    },
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  window.__screens = { emit };
})();
`;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
};

function serve(req, res) {
  const url = new URL(req.url, `http://${req.headers.host}`);
  const host = url.host;
  const cors = {
    'Access-Control-Allow-Origin': req.headers.origin ?? '*',
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
    'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '*',
    'Access-Control-Allow-Private-Network': 'true',
  };
  if (host !== ownHost) {
    if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
    req.resume();
    req.on('end', () => {
      const answer = fakeService(host, req.method, url.pathname + url.search);
      if (answer === null) return res.writeHead(502, cors).end();
      res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end(JSON.stringify(answer));
    });
    return;
  }
  if (url.pathname === '/__fake-korvik.js')
    return res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(FAKE_BRIDGE);
  const file = url.pathname === '/' ? join(dist, 'index.html') : join(dist, url.pathname);
  if (!file.startsWith(dist) || !existsSync(file)) return res.writeHead(404).end();
  let body = readFileSync(file);
  if (file.endsWith('index.html'))
    body = body.toString('utf8').replace('<head>', '<head>\n    <script src="/__fake-korvik.js"></script>');
  res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
}

const server = createServer(serve);
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const ownHost = `127.0.0.1:${server.address().port}`;

// ---------------------------------------------------------------- Chromium over the DevTools pipe

const userDataDir = mkdtempSync(join(tmpdir(), 'korvik-screens-'));
const chrome = spawn(
  CHROMIUM,
  [
    ...HEADLESS_CHROMIUM_FLAGS,
    '--hide-scrollbars',
    '--remote-debugging-pipe',
    `--user-data-dir=${userDataDir}`,
    `--window-size=${WIDTH},${HEIGHT}`,
    `--proxy-server=http://${ownHost}`,
    '--proxy-bypass-list=<-loopback>',
    'about:blank',
  ],
  { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] },
);
let chromeLog = '';
chrome.stderr.on('data', (d) => (chromeLog += d));
const toChrome = chrome.stdio[3];
const fromChrome = chrome.stdio[4];

let nextId = 1;
const pending = new Map();
let buffered = '';
fromChrome.on('data', (chunk) => {
  buffered += chunk.toString('utf8');
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const msg = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    const p = msg.id !== undefined ? pending.get(msg.id) : undefined;
    if (p) {
      pending.delete(msg.id);
      if (msg.error) p.reject(new Error(`${p.method}: ${msg.error.message}`));
      else p.resolve(msg.result);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  toChrome.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let session;
const page = (method, params) => send(method, params, session);
async function evaluate(expression) {
  const r = await page('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) throw new Error(`evaluate: ${r.exceptionDetails.exception?.description ?? expression}`);
  return r.result.value;
}
async function waitFor(expression, what, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await evaluate(expression).catch(() => false)) return;
    await sleep(100);
  }
  throw new Error(`screens: no apareció ${what}`);
}
const byText = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;
const byLabel = (label) => `document.querySelector('[aria-label=${JSON.stringify(label)}]')`;
async function click(expr) {
  await evaluate(`(${expr}).click()`);
}
async function center(expr) {
  return evaluate(
    `(() => { const r = (${expr}).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`,
  );
}
async function mouse(type, { x, y }) {
  await page('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
}
async function shot(name) {
  await sleep(700); // entrance animations
  const { data } = await page('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(outDir, `${name}.png`), Buffer.from(data, 'base64'));
  console.log(`screens: ${name}.png`);
}
async function answerGate() {
  const label = await evaluate(`document.querySelector('.kv-gate__input').getAttribute('aria-label')`);
  const [, a, b] = /(\d+) más (\d+)/.exec(label);
  await evaluate(`document.querySelector('.kv-gate__input').focus()`);
  await page('Input.insertText', { text: String(Number(a) + Number(b)) });
}

let failed = false;
try {
  mkdirSync(outDir, { recursive: true });
  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page');
  ({ sessionId: session } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true }));
  await page('Page.enable');
  await page('Runtime.enable');
  await page('Emulation.setDeviceMetricsOverride', {
    width: WIDTH,
    height: HEIGHT,
    deviceScaleFactor: 1,
    mobile: false,
  });
  await page('Page.navigate', { url: `http://${ownHost}/` });

  // 1. Login screen.
  await waitFor(`!!${byText('button', 'Continuar con Google')}`, 'la pantalla de inicio de sesión');
  await evaluate(`document.fonts.ready.then(() => true)`);
  await shot('01-login');

  // 2. Sign in through the real flow against the fakes → main screen.
  await click(byText('button', 'Continuar con Google'));
  await waitFor(`!!${byLabel('Modo padre (solo adultos)')}`, 'la pantalla principal', 20_000);
  await sleep(1500);
  await shot('02-main');

  // 3. Inactivity overlay.
  await evaluate(
    `window.__screens.emit('kid_safe:event', { event_type: 'inactivity_warning', ts_unix_ms: Date.now(), mode: 'strict', payload: { countdown_seconds: 30, inactivity_minutes: 5 } })`,
  );
  await waitFor(`!!document.querySelector('[role=alertdialog]')`, 'el aviso de inactividad');
  await sleep(2300);
  await shot('03-inactivity');
  await sleep(5000); // past the activity throttle, so "¡Sigo aquí!" reports
  await click(byText('button', '¡Sigo aquí!'));
  await waitFor(`!document.querySelector('[role=alertdialog]')`, 'el cierre del aviso');

  // 4. Adult gate: fresh, after a wrong press, and while holding with the right sum.
  await click(byLabel('Modo padre (solo adultos)'));
  await waitFor(`!!document.querySelector('.kv-gate')`, 'la compuerta de adultos');
  await shot('04-gate');
  const hold = `document.querySelector('.kv-gate__hold')`;
  await mouse('mousePressed', await center(hold));
  await mouse('mouseReleased', await center(hold));
  await shot('05-gate-wrong');
  await answerGate();
  const at = await center(hold);
  await mouse('mouseMoved', at);
  await mouse('mousePressed', at);
  await sleep(400);
  const { data } = await page('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(outDir, '06-gate-holding.png'), Buffer.from(data, 'base64'));
  console.log('screens: 06-gate-holding.png');
  await sleep(1400);
  await mouse('mouseReleased', at);

  // 5. Parent area (whatever the parent route shows), then back.
  await waitFor(`!document.querySelector('.kv-gate')`, 'el paso por la compuerta');
  await sleep(1500);
  await shot('07-parent');
  const back = byText('button', 'Volver a la sesión');
  if (await evaluate(`!!${back}`)) await click(back);

  // 6. Session ended by the host.
  await evaluate(`window.__screens.emit('kid_safe:session_end', 'inactivity')`);
  await waitFor(`!!${byText('h1', 'Pásale a un adulto')}`, 'la pantalla de sesión terminada');
  await shot('08-session-ended');
} catch (e) {
  failed = true;
  console.error(e instanceof Error ? e.message : e);
  if (chromeLog) console.error(chromeLog.split('\n').slice(-15).join('\n'));
} finally {
  await send('Browser.close').catch(() => {});
  await Promise.race([new Promise((r) => chrome.once('exit', r)), sleep(3000)]);
  if (chrome.exitCode === null) chrome.kill('SIGKILL');
  server.close();
  rmSync(userDataDir, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log(`screens: capturas en ${outDir}`);
