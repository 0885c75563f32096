// @ts-check
// Steps shared by the real-app groups: the stand-ins' control API, sign-in through the login screen, the
// adult gate, host events recorded in the page, window properties, and numbered screenshots.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { clickRole, findAllByRole, hasRole, waitForRole, waitForText } from '../../harness/a11y.mjs';
import { waitFor } from '../../harness/wait.mjs';
import { axeCheck } from '../../harness/axe.mjs';

const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The stand-ins' /__control API (no Origin header, JSON bodies). */
export async function control(baseUrl, method, path, body) {
  const res = await fetch(`${baseUrl}/__control/${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`control ${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
  return json;
}

let shotNumber = 0;
/**
 * A numbered PNG of the app's window under <run>/screens/, taken from the X server (what the user sees).
 * WebKitWebDriver's own screenshot never answers once the window is taller than about 810 px, as it is in
 * full screen, so the X capture is the one that works in every kid-safe mode.
 */
export async function screenshot(ctx, name) {
  const dir = join(ctx.runDir, 'screens');
  mkdirSync(dir, { recursive: true });
  shotNumber += 1;
  const file = join(dir, `${String(shotNumber).padStart(2, '0')}-${name}.png`);
  const { id } = await appWindow(ctx.env);
  await run('import', ['-display', ctx.env.DISPLAY, '-window', id, file], { env: ctx.env });
  ctx.shots?.push(file);
  // Every screen worth a screenshot is also checked with axe-core: no serious or critical violation.
  const serious = await axeCheck(ctx, name);
  assert.deepEqual(serious, [], `axe-core en «${name}»: ${JSON.stringify(serious)}`);
  return file;
}

/** Which top-level screen is showing: 'login', 'main', 'ended', 'loading' or 'parent'. */
export async function currentScreen(client) {
  return client.executeScript(`
    if (document.querySelector('.kv-login')) return 'login';
    if (document.querySelector('.kv-ended')) return 'ended';
    if (document.querySelector('.kv-parent-page')) return 'parent';
    if (document.querySelector('.kv-parent-entry')) return 'main';
    return 'loading';`);
}

export function waitForScreen(client, screen, { timeoutMs = 30_000 } = {}) {
  return waitFor(async () => (await currentScreen(client)) === screen, { timeoutMs, what: `la pantalla ${screen}` });
}

/** From the login screen, "Continuar con Google" with the fake browser auto-approving; waits for the main screen. */
export async function signInFromLogin(client, { timeoutMs = 45_000 } = {}) {
  await waitForScreen(client, 'login');
  await clickRole(client, 'button', 'Continuar con Google');
  await waitForScreen(client, 'main', { timeoutMs });
}

/**
 * Forgets a remembered parent without the exit gate (which closes the app): clears the page's storage and
 * loads the entry page again, which then shows the login screen.
 */
export async function forgetSignIn(client) {
  await client.executeScript('localStorage.clear(); sessionStorage.clear();');
  await client.command('POST', `/session/${client.sessionId}/url`, { url: 'korvik://localhost/' });
  await waitForScreen(client, 'login');
}

/** Signed in with the main screen showing, whether the app started signed in or not. */
export async function ensureSignedIn(client) {
  await waitFor(async () => (await currentScreen(client)) !== 'loading', {
    timeoutMs: 30_000,
    what: 'el fin de la carga',
  });
  if ((await currentScreen(client)) === 'login') await signInFromLogin(client);
  await waitForScreen(client, 'main');
}

/** The open adult gate titled `title`: answers the sum from the input's accessible name. */
export async function readGateSum(client, title) {
  await waitForRole(client, 'dialog', title);
  const [input] = await findAllByRole(client, 'textbox', null);
  const label = await client.executeScript('return arguments[0].getAttribute("aria-label")', [
    { 'element-6066-11e4-a52e-4f735466cecf': input },
  ]);
  const match = /^Cuánto es (\d+) más (\d+)$/.exec(label);
  assert.ok(match, `etiqueta del campo: ${label}`);
  return { input, a: Number(match[1]), b: Number(match[2]), sum: Number(match[1]) + Number(match[2]) };
}

/** Solves the gate's sum and holds the button for `holdMs` with real pointer actions. */
/**
 * @param {any} client
 * @param {string} title
 * @param {{ holdMs?: number, onReady?: () => unknown }} [options]
 */
export async function passAdultGate(client, title, { holdMs = 1700, onReady } = {}) {
  const { input, sum } = await readGateSum(client, title);
  await client.clear(input);
  await client.sendKeys(input, String(sum));
  const hold = await waitForRole(client, 'button', 'Mantén pulsado para continuar');
  if (onReady) await onReady();
  await client.pressAndHold(hold, holdMs);
  await waitFor(async () => !(await hasRole(client, 'dialog', title)), {
    timeoutMs: 5000,
    what: `el cierre de la compuerta «${title}»`,
  });
}

/**
 * Starts recording host events in the page (window.__e2eEvents), forgetting what was recorded before unless
 * { keep: true }; subscribes once per event name.
 */
export async function recordEvents(client, names, { keep = false } = {}) {
  await client.evaluate(
    `(async (names, keep) => {
      window.__e2eEvents = keep && window.__e2eEvents || [];
      window.__e2eListening = window.__e2eListening || {};
      for (const name of names) {
        if (window.__e2eListening[name]) continue;
        window.__e2eListening[name] = await window.__KORVIK__.listen(name, (payload) =>
          window.__e2eEvents.push({ event: name, payload, at: Date.now() }));
      }
    })(arguments[0], arguments[1])`,
    [names, keep],
  );
}

export async function recordedEvents(client, filter = () => true) {
  const all = await client.executeScript('return window.__e2eEvents || []');
  return all.filter(filter);
}

export function waitForEvent(client, filter, { timeoutMs = 10_000, what = 'el evento' } = {}) {
  return waitFor(async () => (await recordedEvents(client, filter))[0], { timeoutMs, what });
}

export function invoke(client, command, args) {
  return client.evaluate('window.__KORVIK__.invoke(arguments[0], arguments[1])', [command, args ?? {}]);
}

/** The app's top-level X window (by title) and its xprop text. */
export async function appWindow(env) {
  const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
  const line = stdout.split('\n').find((l) => l.includes('"Korvik — Tu tutor IA"'));
  assert.ok(line, 'no se encontró la ventana de Korvik');
  const id = line.trim().split(/\s+/)[0];
  const props = (await run('xprop', ['-id', id], { env })).stdout;
  const info = (await run('xwininfo', ['-id', id], { env })).stdout;
  const num = (label) => Number(/** @type {RegExpExecArray} */ (new RegExp(`${label}:\\s+(-?\\d+)`).exec(info))[1]);
  return { id, props, width: num('Width'), height: num('Height') };
}

/** Real X key presses (XTEST) into the focused app window, as a keyboard would send them. */
export async function typeOnKeyboard(env, chord) {
  const { id } = await appWindow(env);
  // One xdotool connection: the focus change is done before the keys. (windowfocus --sync polls for up to
  // 15 s when the X focus already sits on the window or one of its children.)
  await run('xdotool', ['windowfocus', id, 'key', chord], { env });
}

/** The centre of an element in screen coordinates (the strict window covers the screen from its origin). */
export function screenCentre(client, element) {
  return client.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return { x: Math.round(window.screenX + r.left + r.width / 2), y: Math.round(window.screenY + r.top + r.height / 2) };`,
    [{ 'element-6066-11e4-a52e-4f735466cecf': element }],
  );
}

/** The window-manager view of the kid-safe flags, read with xprop. */
export function windowFlags(props) {
  const state = /_NET_WM_STATE\(ATOM\) = (.*)/.exec(props)?.[1] ?? '';
  const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/.exec(props)?.[1];
  const motifFields = motif ? motif.split(',').map((v) => Number(v.trim())) : null;
  // Field 0 is the flags word; bit 1 (2) says the decorations field (2) is meaningful.
  const decorations = motifFields && motifFields[0] & 2 ? motifFields[2] : null;
  const min = /program specified minimum size: (\d+) by (\d+)/.exec(props);
  const max = /program specified maximum size: (\d+) by (\d+)/.exec(props);
  return {
    fullscreen: state.includes('_NET_WM_STATE_FULLSCREEN'),
    above: state.includes('_NET_WM_STATE_ABOVE'),
    skipTaskbar: state.includes('_NET_WM_STATE_SKIP_TASKBAR'),
    decorations,
    fixedSize: Boolean(min && max && min[1] === max[1] && min[2] === max[2]),
  };
}

export function waitForWindowFlags(env, check, what) {
  return waitFor(
    async () => {
      const win = await appWindow(env);
      const flags = windowFlags(win.props);
      return check(flags, win) ? { flags, win } : null;
    },
    { timeoutMs: 10_000, intervalMs: 200, what },
  );
}

export { clickRole, findAllByRole, hasRole, waitForRole, waitForText };

/**
 * t.test with a record of the failure: the page's text and a capture of the window go to
 * <run>/failures/, so a red run shows what was on screen.
 */
export function testWith(t, ctx) {
  return (name, options, fn) => {
    const body = fn ?? options;
    const opts = fn ? options : {};
    return t.test(name, opts, async (st) => {
      try {
        await body(st);
      } catch (err) {
        await recordFailure(ctx, name).catch(() => {});
        throw err;
      }
    });
  };
}

async function recordFailure(ctx, name) {
  const dir = join(ctx.runDir, 'failures');
  mkdirSync(dir, { recursive: true });
  const slug = name.replace(/[^\p{L}\p{N}]+/gu, '-').slice(0, 60);
  const text = await ctx.client
    .executeScript('return location.href + "\\n\\n" + (document.body ? document.body.innerText : "")')
    .catch((e) => String(e));
  writeFileSync(join(dir, `${slug}.txt`), text);
  const { id } = await appWindow(ctx.env);
  await run('import', ['-display', ctx.env.DISPLAY, '-window', id, join(dir, `${slug}.png`)], { env: ctx.env });
}
