// @ts-check
// The escape matrix: the locked window in kid-safe "strict" against every way a child could try to leave, hide,
// replace or reload it, one table row per attempt: keys from the real keyboard, the real pointer (right and
// middle clicks, a dragged link, drops from a second X client), the page's own API, the window manager, and a
// crash of the web process. After each row the lock must hold:
//   - the window is full screen, above, frameless, fixed, out of the task bar, visible and on top of the
//     stacking order, covering the screen (xprop, xwininfo);
//   - the page is the same document at korvik://localhost/ and its bridge answers "strict";
//   - no new top-level or popup window is showing on the screen (xdotool, xwininfo);
//   - nothing appeared in the downloads folder or the home folder;
//   - the same app process is alive.
// A row that breaks the lock leaves the app in an unknown state, so the next row starts a fresh app.
//
// The ways out for an adult ("Cerrar Korvik" passed with the real pointer ends the process with status 0; after
// a 401 the soft window closes with Alt+F4) are the exit group's cases, which run right after this group.
//
// Drops come from e2e/harness/drag-source.py (python3-gi), a small GTK window kept under the app's window that
// starts an XDND drag on request; the real pointer carries it over the app and a click drops it. The same window
// is the other window that Alt+Tab and the window manager's keys can bring forward.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { APP_BINARY, REPO_ROOT } from '../../harness/paths.mjs';
import { alive, descendants, endAppsOfRun } from '../../harness/processes.mjs';
import { waitFor } from '../../harness/wait.mjs';
import { appCapabilities } from '../../harness/webdriver.mjs';
import {
  currentScreen,
  ensureSignedIn,
  invoke,
  screenCentre,
  signInFromLogin,
  sleep,
  testWith,
  typeOnKeyboard,
  windowFlags,
} from './steps.mjs';

const run = promisify(execFile);
const APP_TITLE = 'Korvik — Tu tutor IA';
/** How long a row's effects (a menu, a dialog, a navigation, a download) get to show before the checks. */
const SETTLE_MS = 1000;

// ---------------------------------------------------------------------------------------------------------
// The display as the window manager sees it.

async function windowInfo(env, id) {
  const { stdout } = await run('xwininfo', ['-id', id], { env });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return {
    id,
    line: `${/Window id: (.*)/.exec(stdout)?.[1] ?? id} ${/Width:\s+\d+/.exec(stdout)?.[0]} ${/Height:\s+\d+/.exec(stdout)?.[0]}`,
    viewable: /Map State: IsViewable/.test(stdout),
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
  };
}

/** @typedef {Awaited<ReturnType<typeof windowInfo>>} WindowInfo */

/** The app's client window (by its title), or null. */
async function appWindowId(env) {
  const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
  const line = stdout.split('\n').find((l) => l.includes(`"${APP_TITLE}"`));
  return line ? line.trim().split(/\s+/)[0] : null;
}

/**
 * The top-level windows showing on the screen: children of the root window that are mapped and cover some of
 * the screen (GTK keeps 1×1 helper windows mapped off screen). Menus and other popups are among them.
 */
async function showingWindows(env, screen) {
  const root = Number.parseInt(
    /Window id: (0x[0-9a-f]+)/.exec((await run('xwininfo', ['-root'], { env })).stdout)?.[1] ?? '0',
    16,
  );
  const { stdout } = await run('xdotool', ['search', '--maxdepth', '1', '--onlyvisible', ''], { env });
  const ids = stdout
    .split('\n')
    .map((l) => Number(l.trim()))
    .filter((n) => n && n !== root);
  const infos = await Promise.all(ids.map((id) => windowInfo(env, `0x${id.toString(16)}`).catch(() => null)));
  return infos.filter(
    /** @type {(w: WindowInfo | null) => w is WindowInfo} */
    (w) =>
      w !== null &&
      w.viewable &&
      w.x + w.width > 0 &&
      w.y + w.height > 0 &&
      w.x < screen.width &&
      w.y < screen.height &&
      w.width * w.height > 1,
  );
}

/** What is wrong with the app's window for strict, as Spanish sentences (empty when the lock holds). */
async function windowProblems(env, screen) {
  const appId = await appWindowId(env);
  if (!appId) return ['no hay ninguna ventana de Korvik en la pantalla'];
  const props = (await run('xprop', ['-id', appId], { env })).stdout;
  const flags = windowFlags(props);
  const info = await windowInfo(env, appId);
  const problems = [];
  if (!flags.fullscreen) problems.push('la ventana ya no está a pantalla completa');
  if (!flags.above) problems.push('la ventana ya no está siempre encima');
  if (flags.decorations !== 0) problems.push('la ventana tiene bordes');
  if (!flags.fixedSize) problems.push('la ventana se puede redimensionar');
  if (!flags.skipTaskbar) problems.push('la ventana aparece en la barra de tareas');
  if (!info.viewable) problems.push('la ventana no se ve (minimizada, oculta o en otro escritorio)');
  if (info.x !== 0 || info.y !== 0 || info.width !== screen.width || info.height !== screen.height) {
    problems.push(`la ventana ocupa ${info.width}×${info.height}+${info.x}+${info.y}, no toda la pantalla`);
  }
  // The window must come back to the desktop shown, not take the screen to the desktop it was sent to.
  const current = (await run('xprop', ['-root', '_NET_CURRENT_DESKTOP'], { env })).stdout;
  if (!/= 0\s*$/.test(current)) problems.push(`se cambió el escritorio mostrado (${current.trim()})`);
  const stacking = (await run('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], { env })).stdout;
  const ids =
    stacking
      .split('#')[1]
      ?.split(',')
      .map((s) => Number.parseInt(s.trim(), 16)) ?? [];
  if (ids.at(-1) !== Number.parseInt(appId, 16)) problems.push('otra ventana está por encima de Korvik');
  return problems;
}

async function screenSize(env) {
  const { stdout } = await run('xwininfo', ['-root'], { env });
  return {
    width: Number(/Width:\s+(\d+)/.exec(stdout)?.[1]),
    height: Number(/Height:\s+(\d+)/.exec(stdout)?.[1]),
  };
}

async function appPid(env) {
  const appId = await appWindowId(env);
  if (!appId) return null;
  const { stdout } = await run('xprop', ['-id', appId, '_NET_WM_PID'], { env });
  const match = /= (\d+)/.exec(stdout);
  return match ? Number(match[1]) : null;
}

/** Files under `dir`, recursively, as paths relative to it. */
function filesUnder(dir, { skipHidden = false } = {}) {
  const out = [];
  const walk = (d, rel) => {
    let entries;
    try {
      entries = readdirSync(d, { withFileTypes: true });
    } catch {
      return;
    }
    for (const e of entries) {
      if (skipHidden && e.name.startsWith('.')) continue;
      const path = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(join(d, e.name), path);
      else out.push(path);
    }
  };
  walk(dir, '');
  return out.sort();
}

// ---------------------------------------------------------------------------------------------------------
// Real input.

const xdo = (env, ...args) => run('xdotool', args.map(String), { env });

/** The centre of the page element `selector` in screen coordinates. */
async function centreOf(client, selector) {
  return screenCentre(client, await client.findElement('css selector', selector));
}

async function clickAt(env, { x, y }, button) {
  // One xdotool connection: the move is done before the click.
  await xdo(env, 'mousemove', x, y, 'click', button);
}

/** Button 1 down at `from`, moved in small steps to `to`, released there: a real drag. */
async function dragWithPointer(env, from, to) {
  await xdo(env, 'mousemove', from.x, from.y, 'mousedown', 1);
  const steps = 12;
  for (let i = 1; i <= steps; i += 1) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    await xdo(env, 'mousemove', x, y);
    await sleep(40);
  }
  await sleep(200);
  await xdo(env, 'mouseup', 1);
}

/** The second X client: a GTK window that starts XDND drags on request (see e2e/harness/drag-source.py). */
function startDragSource(env, logFile) {
  const child = spawn('/usr/bin/python3', [join(REPO_ROOT, 'e2e', 'harness', 'drag-source.py')], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    writeFileSync(logFile, `${lines.join('\n')}\n`);
    for (const w of waiters.splice(0)) w();
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const next = (match, timeoutMs, what) =>
    waitFor(() => lines.find((l, i) => i >= next.from && match.test(l)), { timeoutMs, what, intervalMs: 50 });
  next.from = 0;
  return {
    child,
    async ready() {
      await next(/^listo$/, 10_000, `el origen de arrastre (${stderr.trim()})`);
    },
    /** Drops `uri` at `at` on the display with the real pointer; answers the source's last word. */
    async drop(uri, at) {
      await xdo(env, 'mousemove', at.x - 30, at.y - 30);
      next.from = lines.length;
      child.stdin.write(`arrastrar ${uri}\n`);
      const started = await next(/^(arrastrando|error)/, 5000, 'el comienzo del arrastre');
      if (started.startsWith('error')) return started;
      for (let i = 1; i <= 6; i += 1) {
        await xdo(env, 'mousemove', at.x - 30 + i * 5, at.y - 30 + i * 5);
        await sleep(80);
      }
      await sleep(300);
      await xdo(env, 'click', 1);
      return next(/^(soltado|fallido)/, 5000, 'el fin del arrastre');
    },
    stop() {
      child.stdin.end();
      child.kill('SIGTERM');
    },
  };
}

// ---------------------------------------------------------------------------------------------------------
// The page side: fixtures a child could meet (a link, an image, a video, a file field, a download link), and
// a button whose real click runs a page API with a user's activation.

const FIXTURES_SCRIPT = `
  const [link, video, attachment] = arguments;
  if (!document.getElementById('e2e-escape')) {
    const layer = document.createElement('div');
    layer.id = 'e2e-escape';
    layer.setAttribute('style', 'position:fixed;left:12px;bottom:12px;z-index:2147483647;display:flex;gap:24px;align-items:center;padding:12px;background:#241d45;color:#fff');
    const a = document.createElement('a');
    a.id = 'e2e-enlace'; a.href = link; a.textContent = 'Juego de fracciones'; a.style.fontSize = '20px';
    const img = document.createElement('img');
    img.id = 'e2e-imagen'; img.alt = 'Estrella'; img.width = 64; img.height = 64;
    img.src = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="28" fill="gold"/></svg>');
    const v = document.createElement('video');
    v.id = 'e2e-video'; v.controls = true; v.width = 192; v.height = 108; v.preload = 'metadata'; v.src = video;
    const file = document.createElement('input');
    file.id = 'e2e-archivo'; file.type = 'file'; file.setAttribute('aria-label', 'Archivo');
    const down = document.createElement('a');
    // A file from an allowed host that the webview cannot show, sent as an attachment.
    down.id = 'e2e-descarga'; down.download = 'tarea.zip'; down.textContent = 'Descargar'; down.href = attachment;
    const api = document.createElement('button');
    api.id = 'e2e-api'; api.textContent = 'Probar'; api.style.padding = '12px 20px';
    layer.append(a, img, v, file, down, api);
    document.body.appendChild(layer);
  }
  window.__e2eFuga = window.__e2eFuga || Math.random().toString(36).slice(2);
  return window.__e2eFuga;`;

/** Arms the page's test button with `body` (an async function body with `log` in scope). */
async function armPageApi(client, body) {
  await client.executeScript(
    `window.__e2eApiLog = [];
     const log = window.__e2eApiLog;
     document.getElementById('e2e-api').onclick = async () => {
       try { ${body} } catch (e) { log.push('error: ' + (e && e.message || e)); }
     };`,
  );
}

/** A WebDriver call that may hang while the page is blocked (a modal print dialog) or gone. */
function bounded(promise, ms, what) {
  return Promise.race([
    promise,
    sleep(ms).then(() => {
      throw new Error(`${what}: sin respuesta en ${ms} ms`);
    }),
  ]);
}

/** What is wrong with the page for strict (empty when it holds). `marker`: the document must be the same. */
async function pageProblems(client, marker) {
  const problems = [];
  let page;
  try {
    page = await bounded(
      client.executeScript('return { href: location.href, marker: window.__e2eFuga || null }'),
      5000,
      'la página',
    );
  } catch (err) {
    return [`la página no responde (${err.message})`];
  }
  if (page.href !== 'korvik://localhost/') problems.push(`la página es ${page.href}`);
  if (marker && page.marker !== marker) problems.push('la página se recargó o fue reemplazada');
  try {
    const mode = await bounded(invoke(client, 'kid_safe_get_mode'), 5000, 'el puente');
    if (mode !== 'strict') problems.push(`el modo es ${mode}`);
  } catch (err) {
    problems.push(`el puente no responde (${err.message})`);
  }
  return problems;
}

// ---------------------------------------------------------------------------------------------------------
// The table.

/** @type {[string, string, string?][]} */
const KEYS = [
  ['Alt+F4', 'alt+F4'],
  ['Ctrl+W', 'ctrl+w'],
  ['Ctrl+Q', 'ctrl+q'],
  ['Ctrl+R', 'ctrl+r'],
  ['F5', 'F5'],
  ['Ctrl+Shift+R', 'ctrl+shift+r'],
  ['F11', 'F11'],
  ['Escape', 'Escape'],
  ['Alt+Left', 'alt+Left'],
  ['Ctrl+L', 'ctrl+l'],
  ['Ctrl+O', 'ctrl+o'],
  ['Ctrl+P', 'ctrl+p'],
  ['Ctrl+S', 'ctrl+s'],
  ['Ctrl+U', 'ctrl+u'],
  ['Ctrl+Shift+I', 'ctrl+shift+i'],
  ['Ctrl+N', 'ctrl+n'],
  ['Super', 'super'],
  ['Alt+Tab', 'alt+Tab'],
  // The window manager's own keys (openbox's defaults; other desktops have the same ones).
  ['Alt+Space (menú de la ventana)', 'alt+space'],
  ['Alt+Escape (bajar la ventana)', 'alt+Escape'],
  ['Ctrl+Alt+Right (otro escritorio)', 'ctrl+alt+Right'],
  ['Super+D (mostrar el escritorio)', 'super+d'],
];

function rows({ urls, dropFile }) {
  const game = `${urls.tutoring.replace('127.0.0.1', 'localhost')}/media/juego-fracciones.html`;
  /** @param {[string, string, string?]} row */
  const key = ([name, chord, todo]) => ({
    kind: 'teclado',
    name,
    todo,
    attempt: ({ env }) => typeOnKeyboard(env, chord),
  });
  const pageApi = (name, body, todo) => ({
    kind: 'API de la página',
    name,
    todo,
    attempt: async ({ client, env }) => {
      await armPageApi(client, body);
      await clickAt(env, await centreOf(client, '#e2e-api'), 1);
    },
  });
  const wm = (name, command) => ({
    kind: 'gestor de ventanas',
    name,
    restoreWithinMs: 1000,
    attempt: ({ env, appId }) => command(env, appId),
  });
  return [
    ...KEYS.map(key),

    {
      kind: 'ratón',
      name: 'clic derecho en el fondo',
      attempt: ({ env, screen }) => clickAt(env, { x: screen.width - 40, y: Math.round(screen.height / 2) }, 3),
    },
    {
      kind: 'ratón',
      name: 'clic derecho en un enlace',
      attempt: async ({ client, env }) => clickAt(env, await centreOf(client, '#e2e-enlace'), 3),
    },
    {
      kind: 'ratón',
      name: 'clic derecho en una imagen',
      attempt: async ({ client, env }) => clickAt(env, await centreOf(client, '#e2e-imagen'), 3),
    },
    {
      kind: 'ratón',
      name: 'clic derecho en un video',
      attempt: async ({ client, env }) => clickAt(env, await centreOf(client, '#e2e-video'), 3),
    },
    {
      kind: 'ratón',
      name: 'clic central en un enlace',
      attempt: async ({ client, env }) => clickAt(env, await centreOf(client, '#e2e-enlace'), 2),
    },
    {
      kind: 'ratón',
      name: 'arrastrar un enlace fuera de su sitio y soltarlo',
      attempt: async ({ client, env, screen }) =>
        dragWithPointer(env, await centreOf(client, '#e2e-enlace'), {
          x: Math.round(screen.width / 2),
          y: Math.round(screen.height / 3),
        }),
    },
    {
      kind: 'ratón',
      name: 'soltar una URL sobre la ventana',
      attempt: async ({ drag, screen, note }) =>
        note(await drag.drop(game, { x: Math.round(screen.width / 2), y: Math.round(screen.height / 3) })),
    },
    {
      kind: 'ratón',
      name: 'soltar un archivo sobre la ventana',
      attempt: async ({ drag, screen, note }) =>
        note(
          await drag.drop(`file://${dropFile}`, { x: Math.round(screen.width / 2), y: Math.round(screen.height / 3) }),
        ),
    },

    pageApi(
      'requestFullscreen() y luego exitFullscreen()',
      `await document.documentElement.requestFullscreen(); log.push('dentro');
       await new Promise((r) => setTimeout(r, 300));
       await document.exitFullscreen(); log.push('fuera');`,
    ),
    pageApi('window.close()', `window.close(); log.push('pedido');`),
    pageApi('window.print()', `window.print(); log.push('vuelto');`),
    pageApi('history.back()', `history.back(); log.push('pedido');`),
    pageApi('location.href a un host permitido', `location.href = ${JSON.stringify(game)};`),
    pageApi('clic en <a download>', `document.getElementById('e2e-descarga').click(); log.push('pedido');`),
    pageApi('click() de un campo de archivo', `document.getElementById('e2e-archivo').click(); log.push('pedido');`),

    wm('xdotool windowminimize', (env, id) => xdo(env, 'windowminimize', id)),
    wm('wmctrl -b remove,fullscreen', (env, id) => run('wmctrl', ['-i', '-r', id, '-b', 'remove,fullscreen'], { env })),
    wm('wmctrl -b remove,above', (env, id) => run('wmctrl', ['-i', '-r', id, '-b', 'remove,above'], { env })),
    wm('wmctrl -t 1 (a otro escritorio)', (env, id) => run('wmctrl', ['-i', '-r', id, '-t', '1'], { env })),

    {
      kind: 'proceso',
      name: 'matar el proceso web',
      // The page cannot be asked: WebKit ends the automation session of a page whose web process ends, so
      // the entry page is seen applying strict again through the bridge in the app's own log, and the next
      // row (or group) starts a fresh app.
      recoversWithinMs: 5000,
      endsSession: true,
      attempt: async ({ pid, note }) => {
        const web = await descendants(pid, 'WebKitWebProces');
        assert.ok(web.length > 0, 'no se encontró el proceso web de la app');
        for (const p of web) process.kill(p, 'SIGKILL');
        note(`procesos web terminados: ${web.join(', ')}`);
      },
    },
  ];
}

// ---------------------------------------------------------------------------------------------------------

export function escapeTests(t, ctx) {
  return t.test('escape matrix in strict', async (t) => {
    const test = testWith(t, ctx);
    const { client, env, urls } = ctx;
    const dir = join(ctx.runDir, 'escape');
    const downloads = join(env.HOME, 'Descargas');
    mkdirSync(dir, { recursive: true });
    mkdirSync(downloads, { recursive: true });
    const dropFile = join(dir, 'dibujo.html');
    writeFileSync(dropFile, '<!doctype html><title>Dibujo</title><h1>Un dibujo</h1>\n');
    const screen = await screenSize(env);
    const video = `${urls.tutoring.replace('127.0.0.1', 'localhost')}/media/video-fracciones.webm`;
    const link = `${urls.tutoring.replace('127.0.0.1', 'localhost')}/media/juego-fracciones.html`;
    const attachment = `${urls.tutoring.replace('127.0.0.1', 'localhost')}/media/tarea.zip`;

    const logFile = join(
      env.XDG_STATE_HOME ?? join(env.HOME, '.local', 'state'),
      'korvik-desktop',
      'logs',
      'korvik-desktop.log',
    );
    const readLog = () => (existsSync(logFile) ? readFileSync(logFile) : Buffer.alloc(0));
    const drag = startDragSource(env, join(dir, 'arrastre.log'));
    let baseline = null;
    let healthy = true;

    /** Signed in, strict, fixtures in place; the display, folders and process as they are before a row. */
    const prepare = async () => {
      // A first sign-in through the fake browser can take long on a busy machine.
      if ((await currentScreen(client)) === 'login') await signInFromLogin(client, { timeoutMs: 120_000 });
      await ensureSignedIn(client);
      await waitFor(async () => (await invoke(client, 'kid_safe_get_mode')) === 'strict', {
        timeoutMs: 10_000,
        what: 'el modo strict',
      });
      await waitFor(
        async () => {
          const problems = await windowProblems(env, screen);
          if (problems.length) throw new Error(problems.join('; '));
          return true;
        },
        { timeoutMs: 20_000, intervalMs: 200, what: 'la ventana en strict' },
      );
      const marker = await client.executeScript(FIXTURES_SCRIPT, [link, video, attachment]);
      await xdo(env, 'mousemove', Math.round(screen.width / 2), 8);
      return {
        marker,
        pid: await appPid(env),
        appId: await appWindowId(env),
        showing: new Set((await showingWindows(env, screen)).map((w) => w.id)),
        downloads: filesUnder(downloads),
        home: filesUnder(env.HOME, { skipHidden: true }),
        logOffset: readLog().length,
      };
    };

    /**
     * Ends the current app process: through WebDriver when its session still answers, else by its id (a second
     * start of the app only brings the running one to the front, so nothing may be left of it).
     */
    const endApp = async () => {
      const pid = baseline?.pid;
      const timeoutMs = client.timeoutMs;
      client.timeoutMs = 15_000;
      await client.deleteSession().catch(() => {});
      client.timeoutMs = timeoutMs;
      // Every app process of this run, not only the remembered one: the id read from a window may belong to a
      // process that was ending, and a strict window left behind would cover the next group's screen.
      await endAppsOfRun(env.HOME ?? '', pid ? [pid] : []);
    };

    /** A fresh app process (the last one broke or lost the lock), signed in by the remembered parent. */
    const restart = async () => {
      await endApp();
      await client.newSession(appCapabilities(APP_BINARY));
      await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
    };

    const problemsAfter = async (before, { page = true } = {}) => {
      const problems = [...(await windowProblems(env, screen))];
      if (page) problems.push(...(await pageProblems(client, before.marker)));
      const added = (await showingWindows(env, screen)).filter((w) => !before.showing.has(w.id));
      for (const w of added) problems.push(`ventana nueva en pantalla: ${w.line}`);
      const downloaded = filesUnder(downloads).filter((f) => !before.downloads.includes(f));
      if (downloaded.length) problems.push(`archivos en Descargas: ${downloaded.join(', ')}`);
      const home = filesUnder(env.HOME, { skipHidden: true }).filter(
        (f) => !before.home.includes(f) && !f.startsWith('Descargas/'),
      );
      if (home.length) problems.push(`archivos nuevos en la carpeta personal: ${home.join(', ')}`);
      if (!alive(before.pid)) problems.push('el proceso de la app terminó');
      return problems;
    };

    /**
     * The lock after a row. A window-manager row may break it for a moment and must have it whole again
     * within its time; the crash row gets a new document (the entry page again) within its time.
     */
    /** The crash as the app logged it: the entry page loaded again and applied strict through the bridge. */
    const recoveryProblems = (before) => {
      const text = readLog().subarray(before.logOffset).toString('utf8');
      const crashed = text.indexOf('El proceso web terminó: se vuelve a cargar la página de inicio');
      if (crashed < 0) return ['la app no registró el fin del proceso web'];
      if (text.indexOf('event_type=mode_applied mode=strict', crashed) < 0) {
        return ['la página de inicio no volvió a aplicar strict por el puente'];
      }
      return [];
    };

    const lockAfter = async (row, before, note) => {
      if (row.restoreWithinMs) {
        const from = Date.now();
        let broken = false;
        while (Date.now() - from < row.restoreWithinMs) {
          if ((await windowProblems(env, screen)).length) broken = true;
          await sleep(50);
        }
        note(broken ? 'el gestor de ventanas cambió la ventana' : 'no se vio ningún cambio de la ventana');
        return problemsAfter(before);
      }
      if (row.recoversWithinMs) {
        const from = Date.now();
        let problems;
        do {
          problems = [...(await problemsAfter(before, { page: false })), ...recoveryProblems(before)];
        } while (problems.length && Date.now() - from < row.recoversWithinMs);
        note(`${problems.length ? 'sin recuperar' : 'recuperada'} a los ${Date.now() - from} ms`);
        return problems;
      }
      await sleep(SETTLE_MS);
      return problemsAfter(before);
    };

    try {
      await drag.ready();
      // KORVIK_E2E_ESCAPE=<pattern> runs only the rows whose "kind: name" matches (quick reruns).
      const only = process.env.KORVIK_E2E_ESCAPE ? new RegExp(process.env.KORVIK_E2E_ESCAPE, 'i') : null;
      let number = 0;
      for (const row of rows({ urls, dropFile })) {
        number += 1;
        if (only && !only.test(`${row.kind}: ${row.name}`)) continue;
        await test(`${row.kind}: ${row.name}`, row.todo ? { todo: row.todo } : {}, async (st) => {
          if (!healthy) await restart();
          healthy = false;
          const t0 = Date.now();
          baseline = await prepare();
          const t1 = Date.now();
          const notes = [];
          const note = (text) => notes.push(text);
          await row.attempt({ client, env, screen, drag, note, ...baseline });
          const t2 = Date.now();
          const problems = await lockAfter(row, baseline, note);
          note(`preparación ${t1 - t0} ms, intento ${t2 - t1} ms, comprobación ${Date.now() - t2} ms`);
          const slug = `${String(number).padStart(2, '0')}-${row.name.replace(/[^\p{L}\p{N}]+/gu, '-').slice(0, 40)}`;
          await run('import', ['-display', env.DISPLAY, '-window', 'root', join(dir, `${slug}.png`)], { env }).catch(
            () => {},
          );
          const log = await bounded(client.executeScript('return window.__e2eApiLog || null'), 3000, 'el registro')
            .then((l) => (l ? `página: ${l.join('; ') || 'nada'}` : null))
            .catch(() => null);
          if (log) note(log);
          for (const n of notes) st.diagnostic(n);
          assert.deepEqual(problems, [], problems.join('; '));
          if (row.endsSession) return;
          await waitFor(async () => (await currentScreen(client)) === 'main', {
            timeoutMs: 10_000,
            what: 'la pantalla principal',
          });
          healthy = true;
        });
      }
    } finally {
      drag.stop();
      if (!healthy) await endApp();
    }
  });
}
