// The ways out of the locked window, and what must not be a way out: a reload keeps the session-ended screen;
// a 401 signs the parent out into a soft window that Alt+F4 closes. The app ends itself in this group.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from '../../harness/wait.mjs';
import {
  appWindow,
  clickRole,
  control,
  currentScreen,
  ensureSignedIn,
  invoke,
  passAdultGate,
  screenshot,
  testWith,
  waitForRole,
  waitForScreen,
  waitForText,
  waitForWindowFlags,
} from './steps.mjs';

const run = promisify(execFile);

/** True while a top-level window titled like the app exists on the display. */
async function appWindowExists(env) {
  const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
  return stdout.includes('"Korvik — Tu tutor IA"');
}

/** Real X key presses into the focused app window. */
async function typeOnKeyboard(env, chord) {
  const { id } = await appWindow(env);
  await run('xdotool', ['windowfocus', '--sync', id], { env });
  await run('xdotool', ['key', chord], { env });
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
  });
}
