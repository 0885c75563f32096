// @ts-check
// Faults injected into a running app: the tutoring service killed, hung or flooding, a microphone that goes away,
// a sound server that stops answering, a locked keyring, an output nobody reads, a stop signal, a stray client on
// the sign-in port. Each row checks what the child sees, what the adult sees (the app's log, its exit status, the
// window) and that nothing is left running: no capture on the sound server, no open voice link, no live camera
// track, no listening port of the app.
//
// The app runs under a small launcher that records its pid, exit status and output, so one app process serves
// a batch of rows; the sign-in is the suite's shared one (the parent stays signed in between processes).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { APP_BINARY } from '../../harness/paths.mjs';
import { waitFor } from '../../harness/wait.mjs';
import { appCapabilities } from '../../harness/webdriver.mjs';
import {
  clickRole,
  control,
  ensureSignedIn,
  forgetSignIn,
  hasRole,
  invoke,
  screenshot,
  signInFromLogin,
  sleep,
  testWith,
  waitForRole,
  waitForText,
} from './steps.mjs';

const run = promisify(execFile);

const CONNECTION_LOST = 'La conexión con Korvik se interrumpió. Intenta de nuevo.';
const SESSION_EXPIRED = 'La sesión expiró. Vuelve a empezar.';
const MIC_LOST = '🎤 No te escucho: revisa tu micrófono';
/** The voice link's deadlines for the rows that wait on them (the page's test setting, local build only). */
const SHORT_DEADLINES = { sessionReadyMs: 3000, serviceSilenceMs: 3000 };
const DEADLINES_KEY = 'korvik.pruebas.plazosVoz';
/** The page drops media frames above this much queued on the link (SEND_BUFFER_LIMIT_BYTES in the web UI). */
const SEND_BUFFER_LIMIT = 128 * 1024;
/** The scripted lesson for this group: real-time speech, long waits, and no closing of the link on silence. */
const LESSON_SETTINGS = { pace: 'realtime', lesson: 'full', answer_wait_ms: 60_000, frame_timeout_ms: 0 };
const MIC_MODULE_ARGS = [
  'module-remap-source',
  'source_name=korvik_mic',
  'master=korvik_sink.monitor',
  'source_properties=device.description=Microfono_virtual_Korvik',
];

/**
 * A stand-in for the app binary that runs the real one with its standard output sent to `stdout` ("file",
 * "/dev/full", or "pipe": a pipe whose reader never reads), writes the app's pid, forwards a stop signal, and
 * writes "<status> <end time in ms>" when the app has ended. Standard error goes to the log beside it.
 * WebKitWebDriver ends a session by killing the launcher, so the app gets SIGTERM when the launcher dies.
 */
function launcher(runDir, name, stdout) {
  const dir = join(runDir, 'faults', name);
  mkdirSync(dir, { recursive: true });
  const paths = {
    script: join(dir, 'korvik-desktop'),
    pid: join(dir, 'pid'),
    status: join(dir, 'status'),
    log: join(dir, 'app.log'),
  };
  const redirect = {
    file: `exec >"${paths.log}" 2>&1`,
    '/dev/full': `exec >/dev/full 2>"${paths.log}"`,
    pipe: `exec 2>"${paths.log}" > >(exec sleep 100000); reader=$!`,
  }[stdout];
  writeFileSync(
    paths.script,
    `#!/bin/bash
reader=
${redirect}
setpriv --pdeathsig TERM -- "${APP_BINARY}" "$@" &
pid=$!
echo $pid >"${paths.pid}"
trap 'kill -TERM $pid 2>/dev/null' TERM INT HUP
status=0
while kill -0 $pid 2>/dev/null; do wait $pid; status=$?; done
echo "$status $(date +%s%3N)" >"${paths.status}"
[ -n "$reader" ] && kill $reader 2>/dev/null
exit $status
`,
    { mode: 0o755 },
  );
  rmSync(paths.status, { force: true });
  return { ...paths, appPid: () => Number(readFileSync(paths.pid, 'utf8')) };
}

/** Closes the running session and opens one on `binary` (a fresh app process). */
async function restartApp(client, binary) {
  await client.deleteSession().catch(() => {});
  await client.newSession(appCapabilities(binary));
  await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
}

/** The app's log file (the host writes it besides standard output), so rows can read it whatever stdout is. */
function hostLog(env) {
  const file = join(env.HOME, '.local', 'state', 'korvik-desktop', 'logs', 'korvik-desktop.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

/** The sound server's capture streams (source-outputs) of process `pid`. */
async function sourceOutputs(env, pid) {
  const { stdout } = await run('pactl', ['list', 'source-outputs'], { env, timeout: 5000 });
  return stdout
    .split(/^Source Output #/m)
    .slice(1)
    .filter((block) => block.includes(`application.process.id = "${pid}"`));
}

function waitForCapture(env, pid, capturing, what) {
  return waitFor(async () => (await sourceOutputs(env, pid)).length > 0 === capturing, {
    timeoutMs: 10_000,
    intervalMs: 100,
    what,
  });
}

/**
 * TCP listeners of the process, as ss prints them, except the web inspector's server that WebKitWebDriver asks
 * the app to open for automation (WEBKIT_INSPECTOR_SERVER in its environment).
 */
async function listeningPorts(pid) {
  const environ = existsSync(`/proc/${pid}/environ`) ? readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0') : [];
  const inspector = environ.find((v) => v.startsWith('WEBKIT_INSPECTOR_SERVER='))?.split('=')[1];
  const { stdout } = await run('ss', ['-Hltnp']);
  return stdout
    .split('\n')
    .filter((line) => line.includes(`pid=${pid},`))
    .filter((line) => !inspector || line.trim().split(/\s+/)[3] !== inspector);
}

/** Resident memory (KiB) of the app's web content processes (its descendants, sandboxed or not). */
async function webProcessRss(appPid) {
  const { stdout } = await run('ps', ['-eo', 'pid=,ppid=,rss=,comm=']);
  const rows = stdout
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const [pid, ppid, rss, ...comm] = line.trim().split(/\s+/);
      return { pid: Number(pid), ppid: Number(ppid), rss: Number(rss), comm: comm.join(' ') };
    });
  const family = new Set([appPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows) {
      if (!family.has(row.pid) && family.has(row.ppid)) {
        family.add(row.pid);
        grew = true;
      }
    }
  }
  const web = rows.filter((row) => family.has(row.pid) && row.comm.startsWith('WebKitWebProces'));
  assert.ok(web.length > 0, 'no se encontró el proceso web de la app');
  return web.reduce((sum, row) => sum + row.rss, 0);
}

/** CPU seconds the process has used so far (user + system). */
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

/**
 * A page probe: every WebSocket and camera stream the page makes, and the largest send queue seen on a link
 * (sampled every 50 ms). Kept until the page reloads.
 */
const PROBE = String.raw`
if (window.__e2eFaults) return true;
const probe = { sockets: [], streams: [], maxBuffered: 0 };
window.__e2eFaults = probe;
const NativeWebSocket = window.WebSocket;
window.WebSocket = class extends NativeWebSocket {
  constructor(...args) { super(...args); probe.sockets.push(this); }
};
const media = navigator.mediaDevices;
const getUserMedia = media.getUserMedia.bind(media);
media.getUserMedia = async (constraints) => { const stream = await getUserMedia(constraints); probe.streams.push(stream); return stream; };
setInterval(() => { for (const s of probe.sockets) probe.maxBuffered = Math.max(probe.maxBuffered, s.bufferedAmount); }, 50);
return true;`;

async function readProbe(client) {
  return client.executeScript(`const p = window.__e2eFaults;
    return { openLinks: p.sockets.filter((s) => s.readyState < 2).length, links: p.sockets.length, maxBuffered: p.maxBuffered,
      liveCameraTracks: p.streams.flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length };`);
}

async function newestVoiceSession(urls) {
  return (await control(urls.tutoring, 'GET', 'voice')).sessions.at(-1);
}

function waitForSessionReady(urls, sessionsBefore) {
  return waitFor(
    async () => {
      const { sessions } = await control(urls.tutoring, 'GET', 'voice');
      const s = sessions.at(-1);
      return sessions.length > sessionsBefore && s.sent.some((m) => m.type === 'session_ready') ? s : null;
    },
    { timeoutMs: 30_000, what: 'session_ready del servicio' },
  );
}

/** From the child home: "¡Sí, vamos!" with the probe installed; answers the number of voice sessions before. */
async function tapStart(client, urls) {
  await waitForText(client, '¡Hola, Sofía!', { timeoutMs: 30_000 });
  await client.executeScript(PROBE);
  const before = (await control(urls.tutoring, 'GET', 'voice')).sessions.length;
  await clickRole(client, 'button', '¡Sí, vamos!');
  return before;
}

/** A running lesson: the service said "session_ready" and the app captures from the microphone. */
async function startLesson(ctx, app) {
  const before = await tapStart(ctx.client, ctx.urls);
  await waitForRole(ctx.client, 'button', 'Terminar', { timeoutMs: 30_000 });
  await waitForSessionReady(ctx.urls, before);
  await waitForCapture(ctx.env, app.appPid(), true, 'la captura del micrófono');
}

/** Time (ms) from now until `text` shows, polled every 50 ms. */
async function timeUntilText(client, text, timeoutMs) {
  const started = Date.now();
  await waitFor(() => client.executeScript('return document.body.innerText.includes(arguments[0])', [text]), {
    timeoutMs,
    intervalMs: 50,
    what: `«${text}»`,
  });
  return Date.now() - started;
}

/** The error card with `text` and its retry button, which leads back to the child home. */
async function errorCardThenHome(client, text) {
  await waitForRole(client, 'heading', 'Ups, algo pasó');
  await waitForText(client, text);
  await clickRole(client, 'button', 'Reintentar');
  await waitForText(client, '¡Hola, Sofía!', { timeoutMs: 15_000 });
}

/** After a failed row: whatever is on screen, back to the child home for the next one. */
async function backToChildHome(client) {
  if (await hasRole(client, 'button', 'Terminar')) await clickRole(client, 'button', 'Terminar');
  if (await hasRole(client, 'button', 'Reintentar')) await clickRole(client, 'button', 'Reintentar');
  await waitForText(client, '¡Hola, Sofía!', { timeoutMs: 15_000 });
}

/** Ends a running lesson with "Terminar" and waits for the child home. */
async function endLesson(client) {
  await clickRole(client, 'button', 'Terminar');
  await waitForText(client, '¡Hola, Sofía!', { timeoutMs: 15_000 });
}

/**
 * Nothing of the lesson is left running: no capture, no open voice link, no camera track, no listening port. A
 * link the page has closed counts as closed while the browser waits for the peer's answer to its close (a peer
 * that stopped reading never answers; the browser gives up on it in its own time).
 */
async function assertNothingLeft(ctx, app) {
  await waitForCapture(ctx.env, app.appPid(), false, 'el fin de la captura del micrófono');
  const probe = await waitFor(
    async () => {
      const p = await readProbe(ctx.client);
      return p.openLinks === 0 ? p : null;
    },
    { timeoutMs: 5000, what: 'el cierre del enlace de voz' },
  );
  assert.equal(probe.liveCameraTracks, 0, 'queda una pista de cámara viva');
  assert.deepEqual(await listeningPorts(app.appPid()), [], 'la app sigue escuchando');
}

async function setDeadlines(client, deadlines) {
  await client.executeScript(
    deadlines
      ? `localStorage.setItem('${DEADLINES_KEY}', arguments[0])`
      : `localStorage.removeItem('${DEADLINES_KEY}')`,
    [JSON.stringify(deadlines)],
  );
}

const fault = (urls, body) => control(urls.tutoring, 'POST', 'voice/fault', body);

/**
 * Faults of a lesson, one row each, all in the same shape: `arrange` before the tap on "¡Sí, vamos!", `inject`
 * once the lesson runs (rows without it inject in `arrange`), what the child must see and how soon, what the
 * adult reads in the log, and a last `check`. After every row nothing of the lesson may be left running.
 */
const LESSON_FAULTS = [
  {
    fault: 'tutoring stand-in killed mid-lesson',
    inject: ({ urls }) => fault(urls, { mode: 'kill' }),
    child: CONNECTION_LOST,
    withinMs: 2000,
    adult: /Captura de micrófono detenida/,
    async check(ctx, _probe, app) {
      // Once the service is back, the retry starts a working lesson.
      await fault(ctx.urls, { mode: null });
      await startLesson(ctx, app);
      await endLesson(ctx.client);
    },
  },
  {
    fault: 'stand-in stops sending mid-lesson',
    deadlines: SHORT_DEADLINES,
    inject: ({ urls }) => fault(urls, { mode: 'stop_sending' }),
    child: CONNECTION_LOST,
    notBeforeMs: SHORT_DEADLINES.serviceSilenceMs - 500,
    withinMs: SHORT_DEADLINES.serviceSilenceMs + 2000,
    adult: /Captura de micrófono detenida/,
  },
  {
    fault: 'stand-in stops reading mid-lesson',
    deadlines: SHORT_DEADLINES,
    inject: ({ urls }) => fault(urls, { mode: 'stop_reading' }),
    child: CONNECTION_LOST,
    notBeforeMs: SHORT_DEADLINES.serviceSilenceMs - 500,
    withinMs: SHORT_DEADLINES.serviceSilenceMs + 2000,
    adult: /Captura de micrófono detenida/,
    async check(ctx, probe) {
      assert.ok(probe.maxBuffered <= SEND_BUFFER_LIMIT + 64 * 1024, `cola de envío ${probe.maxBuffered} bytes`);
    },
  },
  {
    fault: 'stand-in never sends session_ready',
    deadlines: SHORT_DEADLINES,
    arrange: ({ urls }) => fault(urls, { mode: 'no_session_ready' }),
    child: CONNECTION_LOST,
    notBeforeMs: SHORT_DEADLINES.sessionReadyMs - 500,
    withinMs: SHORT_DEADLINES.sessionReadyMs + 2000,
    adult: /Captura de micrófono detenida/,
    async check({ urls }) {
      const session = await newestVoiceSession(urls);
      assert.ok(session.authenticated_at, 'el servicio no recibió auth');
      assert.equal(session.audio.frames, 0, 'llegó audio antes de session_ready');
      assert.equal(session.video_frames.count, 0, 'llegaron fotos antes de session_ready');
    },
  },
  {
    fault: 'stop while start is pending (PulseAudio paused, service closes with 4003 at once)',
    async arrange(ctx) {
      await fault(ctx.urls, { mode: 'reject_auth' });
      process.kill(pulsePid(ctx), 'SIGSTOP');
    },
    child: SESSION_EXPIRED,
    withinMs: 5000,
    async check(ctx) {
      // The sound server answers again: the capture that was starting must not stay.
      process.kill(pulsePid(ctx), 'SIGCONT');
      await sleep(2000);
    },
    adult: /Captura de micrófono detenida/,
    cleanup: (ctx) => process.kill(pulsePid(ctx), 'SIGCONT'),
  },
  {
    fault: 'microphone removed mid-lesson, then back',
    async inject(ctx) {
      const { stdout } = await run('pactl', ['list', 'short', 'modules'], { env: ctx.env });
      const line = stdout.split('\n').find((l) => l.includes('source_name=korvik_mic'));
      assert.ok(line, 'falta el módulo del micrófono virtual');
      await run('pactl', ['unload-module', line.split('\t')[0]], { env: ctx.env });
    },
    child: MIC_LOST,
    withinMs: 6000,
    lessonGoesOn: true,
    adult: /Captura de micrófono terminada/,
    async check(ctx, _probe, app) {
      await restoreMicrophone(ctx.env);
      await endLesson(ctx.client);
      // The next lesson captures again and its audio reaches the service.
      await startLesson(ctx, app);
      await waitFor(async () => (await newestVoiceSession(ctx.urls)).audio.frames > 20, {
        timeoutMs: 10_000,
        what: 'audio del micrófono en la lección siguiente',
      });
      await endLesson(ctx.client);
    },
    cleanup: (ctx) => restoreMicrophone(ctx.env),
  },
  {
    fault: 'stand-in floods 10 minutes of audio in 1 s and 100 000 transcriptions',
    async inject(ctx, app) {
      ctx.rssBefore = await webProcessRss(app.appPid());
      const { audio_bytes: bytes } = await fault(ctx.urls, {
        mode: 'flood',
        audio_seconds: 600,
        transcriptions: 100_000,
      });
      assert.equal(bytes, 600 * 48_000);
    },
    child: 'Sofía: Inundación 100000',
    withinMs: 60_000,
    lessonGoesOn: true,
    async check(ctx, _probe, app) {
      // Bounded means more floods leave the page where the first ones did: what stays is the capped transcript
      // and at most ~30 s of scheduled audio, whatever arrived. The web process's heap settles at its high-water
      // mark only when its collector runs, so one later flood may still add what the first left uncollected; a
      // page that kept what arrived would grow by all of it on every flood.
      const rss = [await webProcessRss(app.appPid())];
      for (const count of [100_001, 100_002]) {
        await fault(ctx.urls, { mode: 'flood', audio_seconds: 600, transcriptions: count });
        await timeUntilText(ctx.client, `Sofía: Inundación ${count}`, 60_000);
        rss.push(await webProcessRss(app.appPid()));
      }
      const mib = (kib) => (kib / 1024).toFixed(0);
      ctx.diagnostic(
        `memoria del proceso web: ${mib(ctx.rssBefore)} antes, ${rss.map(mib).join(', ')} tras una, dos y tres inundaciones (MiB)`,
      );
      const added = [rss[1] - rss[0], rss[2] - rss[1]];
      assert.ok(Math.min(...added) < 96 * 1024, `cada inundación más sumó memoria: ${added.map(mib).join(' y ')} MiB`);
      const lines = await ctx.client.executeScript(
        'return document.querySelectorAll(\'[aria-label="Conversación"] *\').length',
      );
      assert.ok(lines < 2000, `${lines} elementos en la conversación`);
      // Responsive: a script answers at once, and "Terminar" ends the lesson.
      const started = Date.now();
      await ctx.client.executeScript('return 1');
      assert.ok(Date.now() - started < 1000, `la página tardó ${Date.now() - started} ms en responder`);
      await assertWindowNotBlank(ctx);
      await endLesson(ctx.client);
    },
  },
];

/** The world's own sound server (a joined world does not say which process it is). */
function pulsePid(ctx) {
  const pid = ctx.world.audio?.server?.child?.pid;
  assert.ok(pid, 'el servidor de sonido no es de este mundo');
  return pid;
}

async function restoreMicrophone(env) {
  const { stdout } = await run('pactl', ['list', 'short', 'sources'], { env });
  if (!stdout.includes('korvik_mic')) await run('pactl', ['load-module', ...MIC_MODULE_ARGS], { env });
  await run('pactl', ['set-default-source', 'korvik_mic'], { env });
}

/** The window shows something: a capture of it has many colours, not one flat fill. */
async function assertWindowNotBlank(ctx) {
  const file = await screenshot(ctx, 'faults-after-flood');
  const { stdout } = await run('identify', ['-format', '%k', file]);
  assert.ok(Number(stdout) > 50, `la ventana tiene ${stdout} colores`);
}

async function runLessonFault(ctx, app, row) {
  const { client, urls } = ctx;
  await setDeadlines(client, row.deadlines ?? null);
  const logFrom = hostLog(ctx.env).length;
  try {
    await row.arrange?.(ctx, app);
    let injectedAt;
    if (row.inject) {
      await startLesson(ctx, app);
      injectedAt = Date.now();
      await row.inject(ctx, app);
    } else {
      await tapStart(client, urls);
      injectedAt = Date.now();
    }
    await timeUntilText(client, row.child, row.withinMs + 1000);
    const elapsed = Date.now() - injectedAt;
    ctx.diagnostic(`${row.fault}: «${row.child}» a los ${elapsed} ms`);
    assert.ok(elapsed <= row.withinMs, `«${row.child}» tras ${elapsed} ms (límite ${row.withinMs} ms)`);
    if (row.notBeforeMs) assert.ok(elapsed >= row.notBeforeMs, `«${row.child}» antes del plazo: ${elapsed} ms`);
    const probe = await readProbe(client);
    if (!row.lessonGoesOn) await errorCardThenHome(client, row.child);
    await row.check?.(ctx, probe, app);
    await assertNothingLeft(ctx, app);
    if (row.adult) assert.match(hostLog(ctx.env).slice(logFrom), row.adult);
  } finally {
    await row.cleanup?.(ctx);
    await fault(urls, { mode: null });
    await setDeadlines(client, null);
    await backToChildHome(client).catch(() => {});
  }
}

/** Sign-in and a lesson, with the app's standard output going nowhere useful. */
async function signInAndLessonWith(ctx, t, stdout) {
  const app = launcher(ctx.runDir, stdout === 'pipe' ? 'tuberia' : 'dev-full', stdout);
  await restartApp(ctx.client, app.script);
  await ensureSignedIn(ctx.client);
  await forgetSignIn(ctx.client);
  await signInFromLogin(ctx.client);
  await startLesson(ctx, app);
  await waitForText(ctx.client, 'Korvik: ¡Hola, Sofía! Soy Korvik.', { timeoutMs: 30_000 });
  await endLesson(ctx.client);
  // Idle on the child home the app uses little CPU: writes that fail or block do not spin.
  const pid = app.appPid();
  const before = cpuSeconds(pid);
  await sleep(3000);
  const used = cpuSeconds(pid) - before;
  t.diagnostic(`stdout ${stdout}: ${used.toFixed(2)} s de CPU en 3 s en reposo`);
  assert.ok(used < 1.5, `${used.toFixed(2)} s de CPU en 3 s`);
  await assertNothingLeft(ctx, app);
}

export function faultTests(t, ctx) {
  return t.test('faults', async (t) => {
    // KORVIK_E2E_FAULTS=<part of a row's name> runs only the matching rows (quick reruns).
    const only = process.env.KORVIK_E2E_FAULTS;
    const recorded = testWith(t, ctx);
    const test = (name, fn) =>
      only && !name.includes(only) ? t.test(name, { skip: `KORVIK_E2E_FAULTS=${only}` }, () => {}) : recorded(name, fn);
    const { client, urls, env } = ctx;
    const app = launcher(ctx.runDir, 'lecciones', 'file');
    ctx.diagnostic = (line) => t.diagnostic(line);
    const settingsBefore = (await control(urls.tutoring, 'GET', 'voice')).settings;
    t.after(() => control(urls.tutoring, 'POST', 'voice', settingsBefore).catch(() => {}));
    await control(urls.tutoring, 'POST', 'voice', LESSON_SETTINGS);
    await restartApp(client, app.script);
    await ensureSignedIn(client);

    await test('a local client connects silently to the sign-in port first: sign-in still succeeds', async () => {
      await forgetSignIn(client);
      const marker = `${env.KORVIK_E2E_BROWSER_LOG}.silent-first`;
      writeFileSync(marker, '');
      try {
        await signInFromLogin(client);
      } finally {
        rmSync(marker, { force: true });
      }
      assert.match(readFileSync(env.KORVIK_E2E_BROWSER_LOG, 'utf8'), /cliente silencioso conectado al puerto \d+/);
      await sleep(1000);
      assert.deepEqual(await listeningPorts(app.appPid()), [], 'el receptor de inicio de sesión sigue abierto');
    });

    for (const row of LESSON_FAULTS) {
      await test(row.fault, () => runLessonFault(ctx, app, row));
    }

    await test('keyring locked with a display present: an error within the deadline, no prompt window left', async () => {
      const stored = await invoke(client, 'secure_store_session_token', {
        token: 'kvs_prueba_llavero_bloqueado_0123456789',
      });
      assert.equal(stored.persisted, true);
      await lockKeyring(env);
      try {
        let prompted = false;
        const watch = setInterval(async () => {
          prompted ||= await promptWindowShown(env).catch(() => false);
        }, 200);
        const started = Date.now();
        const answer = await invoke(client, 'secure_get_session_token').then(
          (value) => ({ value }),
          (error) => ({ error: String(error.message ?? error) }),
        );
        const elapsed = Date.now() - started;
        clearInterval(watch);
        t.diagnostic(`llavero bloqueado: ${JSON.stringify(answer)} en ${elapsed} ms; aviso mostrado: ${prompted}`);
        assert.ok(prompted, 'no apareció el aviso de desbloqueo: la prueba no prueba nada');
        assert.ok(answer.error, `respuesta ${JSON.stringify(answer)}`);
        // The store's deadline (5 s) plus its grace for the cancelled request (1 s), plus the command's trip.
        assert.ok(elapsed < 7500, `${elapsed} ms`);
        await waitFor(async () => !(await promptWindowShown(env)), { timeoutMs: 5000, what: 'el cierre del aviso' });
        assert.ok(await hasRole(client, 'button', '¡Sí, vamos!'), 'la pantalla del niño cambió');
      } finally {
        await unlockKeyring(env).catch((err) => t.diagnostic(`no se desbloqueó el llavero: ${err.message}`));
      }
    });

    await test('SIGTERM during a lesson: exit status 0 within 1 s, no capture, no port', async () => {
      await startLesson(ctx, app);
      const pid = app.appPid();
      process.kill(pid, 'SIGTERM');
      const sentAt = Date.now();
      await waitFor(() => existsSync(app.status), { timeoutMs: 10_000, intervalMs: 20, what: 'el fin del proceso' });
      const [status, endedAt] = readFileSync(app.status, 'utf8').trim().split(' ').map(Number);
      assert.equal(status, 0, `estado ${status}`);
      assert.ok(endedAt - sentAt < 1000, `terminó ${endedAt - sentAt} ms después de SIGTERM`);
      await waitForCapture(env, pid, false, 'el fin de la captura');
      assert.deepEqual(await listeningPorts(pid), []);
    });

    for (const stdout of ['/dev/full', 'pipe']) {
      await test(`stdout is ${stdout === 'pipe' ? 'a pipe nobody reads' : '/dev/full'}: sign-in and a lesson still work`, () =>
        signInAndLessonWith(ctx, t, stdout));
    }
  });
}

/** The keyring's unlock prompt (gcr-prompter's visible dialog) on the display: its window id, or null. */
async function promptWindow(env) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--class', 'Gcr-prompter'], { env }).catch(
    (err) => ({ stdout: err.stdout ?? '' }),
  );
  return stdout.trim().split('\n')[0] || null;
}

async function promptWindowShown(env) {
  return (await promptWindow(env)) !== null;
}

/** Locks the login keyring through the Secret Service (secret-tool's own "lock" cannot name a collection). */
async function lockKeyring(env) {
  const login = '/org/freedesktop/secrets/collection/login';
  const call = (...args) =>
    run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.secrets', ...args], { env, timeout: 5000 });
  await call('/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.Lock', `array:objpath:${login}`);
  const { stdout } = await call(
    login,
    'org.freedesktop.DBus.Properties.Get',
    'string:org.freedesktop.Secret.Collection',
    'string:Locked',
  );
  assert.match(stdout, /boolean true/, 'el llavero no quedó bloqueado');
}

/** Unlocks the login keyring again the way a person would: its prompt, the password typed, Enter. */
async function unlockKeyring(env) {
  const search = run('secret-tool', ['search', '--all', '--unlock', 'xdg:schema', 'app.korvik.desktop.SessionToken'], {
    env,
    timeout: 20_000,
  });
  search.catch(() => {});
  const id = await waitFor(() => promptWindow(env), { timeoutMs: 10_000, what: 'el aviso de desbloqueo' });
  await run('xdotool', ['windowfocus', '--sync', id], { env });
  await run('xdotool', ['type', '--delay', '20', 'korvik-e2e-llavero'], { env });
  await run('xdotool', ['key', 'Return'], { env });
  await search;
}
