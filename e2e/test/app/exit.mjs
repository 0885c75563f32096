// @ts-check
// The ways out of the locked window, and what must not be a way out: a reload keeps the session-ended screen;
// a 401 signs the parent out into a soft window that Alt+F4 closes; the adult gate "Cerrar Korvik", passed
// with the real pointer during a lesson, stops the microphone and ends the process with status 0 within 2 s.
//
// The app ends itself in this group, so it drives several app processes: the one the suite started, and one
// launched through a small recorder that notes how the process ended (status and time) and keeps its log.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { APP_BINARY } from '../../harness/paths.mjs';
import { waitFor } from '../../harness/wait.mjs';
import { appCapabilities } from '../../harness/webdriver.mjs';
import {
  clickRole,
  control,
  currentScreen,
  ensureSignedIn,
  hasRole,
  invoke,
  passAdultGate,
  readGateSum,
  screenCentre,
  screenshot,
  sleep,
  testWith,
  typeOnKeyboard,
  waitForRole,
  waitForScreen,
  waitForText,
  waitForWindowFlags,
} from './steps.mjs';

const run = promisify(execFile);

/**
 * A stand-in for the app binary that runs the real one, forwards a stop signal to it, and writes
 * "<status> <end time in ms>" when it has ended. Its output goes to app.log beside it.
 * WebKitWebDriver ends a session by killing the launcher, so the app gets SIGTERM when the launcher dies.
 */
function exitRecorder(runDir) {
  const dir = join(runDir, 'exit');
  mkdirSync(dir, { recursive: true });
  const paths = { script: join(dir, 'korvik-desktop'), status: join(dir, 'status'), log: join(dir, 'app.log') };
  writeFileSync(
    paths.script,
    `#!/bin/sh
setpriv --pdeathsig TERM -- "${APP_BINARY}" "$@" >"${paths.log}" 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null' TERM INT HUP
status=0
while kill -0 $pid 2>/dev/null; do wait $pid; status=$?; done
echo "$status $(date +%s%3N)" >"${paths.status}"
exit $status
`,
    { mode: 0o755 },
  );
  return paths;
}

/** True while a top-level window titled like the app exists on the display. */
async function appWindowExists(env) {
  const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
  return stdout.includes('"Korvik — Tu tutor IA"');
}

export function exitTests(t, ctx) {
  return t.test('the way out', async (t) => {
    const test = testWith(t, ctx);
    const { client, env, urls } = ctx;

    await test('a reload during the session-ended screen keeps it, in strict; an adult continues', async () => {
      await ensureSignedIn(client);
      assert.equal(await invoke(client, 'kid_safe_get_mode'), 'strict');
      await invoke(client, 'plugin:event|emit', { event: 'kid_safe:session_end', payload: 'inactivity' });
      await waitForScreen(client, 'ended');
      await client.executeScript('window.__e2eAntesDeRecargar = true; setTimeout(() => location.reload(), 0);');
      await waitFor(
        async () => await client.executeScript('return window.__e2eAntesDeRecargar === undefined').catch(() => false),
        {
          timeoutMs: 15_000,
          what: 'la recarga',
        },
      );
      await waitFor(async () => (await currentScreen(client)) !== 'loading', {
        timeoutMs: 30_000,
        what: 'el fin de la carga',
      });
      assert.equal(await currentScreen(client), 'ended');
      await waitForRole(client, 'heading', 'Pásale a un adulto');
      await waitForText(client, 'Pausamos la lección porque nadie respondió por un rato.');
      assert.equal(await invoke(client, 'kid_safe_get_mode'), 'strict');
      await waitForWindowFlags(env, (f) => f.fullscreen && f.above, 'las banderas de strict tras la recarga');
      await screenshot(ctx, 'ended-after-reload');
      await clickRole(client, 'button', 'Continuar la lección');
      await passAdultGate(client, 'Continuar la lección');
      await waitForScreen(client, 'main');
    });

    await test('after a 401 the login screen shows in a soft window, and Alt+F4 closes it', async () => {
      await control(urls.tutoring, 'POST', 'force', { endpoint: 'children', status: 401, count: 1 });
      try {
        await client.command('POST', `/session/${client.sessionId}/url`, { url: 'korvik://localhost/' });
        await waitFor(
          async () => (await client.executeScript('return location.search').catch(() => '')) === '?next=%2F',
          {
            timeoutMs: 45_000,
            what: 'la recarga con ?next=',
          },
        );
        await waitForScreen(client, 'login');
      } finally {
        await control(urls.tutoring, 'DELETE', 'force', { endpoint: 'children' });
      }
      await waitFor(async () => (await invoke(client, 'kid_safe_get_mode')) === 'soft', {
        timeoutMs: 5000,
        what: 'el modo soft',
      });
      const soft = await waitForWindowFlags(env, (f) => !f.fullscreen && f.decorations !== 0, 'las banderas de soft');
      assert.deepEqual(soft.flags, {
        fullscreen: false,
        above: false,
        skipTaskbar: false,
        decorations: 1,
        fixedSize: false,
      });
      await screenshot(ctx, 'login-soft-after-401');
      await typeOnKeyboard(env, 'alt+F4');
      await waitFor(async () => !(await appWindowExists(env)), {
        timeoutMs: 5000,
        what: 'el cierre de la ventana con Alt+F4',
      });
    });

    await test('"Cerrar Korvik" passed with the real pointer during a lesson stops the microphone and ends the process with status 0 within 2 s', async () => {
      await client.deleteSession().catch(() => {});
      const recorder = exitRecorder(ctx.runDir);
      await client.newSession(appCapabilities(recorder.script));
      await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
      await ensureSignedIn(client);
      await waitForText(client, '¡Hola, Sofía!');
      await clickRole(client, 'button', '¡Sí, vamos!');
      await waitForRole(client, 'button', 'Terminar', { timeoutMs: 30_000 });
      await waitFor(() => /Captura de micrófono iniciada/.test(readFileSync(recorder.log, 'utf8')), {
        timeoutMs: 10_000,
        what: 'la captura del micrófono',
      });

      await clickRole(client, 'button', 'Salir');
      const { input, sum } = await readGateSum(client, 'Cerrar Korvik');
      await client.sendKeys(input, String(sum));
      const hold = await waitForRole(client, 'button', 'Mantén pulsado para continuar');
      const { x, y } = await screenCentre(client, hold);
      await screenshot(ctx, 'exit-gate');
      await run('xdotool', ['mousemove', '--sync', String(x), String(y)], { env });
      await run('xdotool', ['mousedown', '1'], { env });
      const pressedAt = Date.now();
      await sleep(1700);
      await run('xdotool', ['mouseup', '1'], { env });

      await waitFor(() => existsSync(recorder.status), { timeoutMs: 10_000, what: 'el fin del proceso' });
      const [status, endedAt] = readFileSync(recorder.status, 'utf8').trim().split(' ').map(Number);
      const log = readFileSync(recorder.log, 'utf8');
      assert.equal(status, 0, `estado de salida ${status}; registro:\n${log.slice(-2000)}`);
      const afterGate = endedAt - (pressedAt + 1500);
      assert.ok(afterGate < 2000, `el proceso terminó ${afterGate} ms después de pasar la compuerta`);
      const started = log.lastIndexOf('Captura de micrófono iniciada');
      const stopped = log.lastIndexOf('Captura de micrófono detenida');
      assert.ok(stopped > started, 'el micrófono no se detuvo antes de salir');
      assert.equal(await appWindowExists(env), false);
      t.diagnostic(`salida ${afterGate} ms después de pasar la compuerta`);
    });

    // The next app process starts signed out: the gated exit signed the parent out.
    await test('the next start shows the login screen', async () => {
      await client.deleteSession().catch(() => {});
      await client.newSession(appCapabilities(APP_BINARY));
      await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
      await waitFor(async () => (await currentScreen(client)) !== 'loading', {
        timeoutMs: 30_000,
        what: 'el fin de la carga',
      });
      assert.equal(await currentScreen(client), 'login');
      assert.ok(await hasRole(client, 'button', 'Continuar con Google'));
    });
  });
}
