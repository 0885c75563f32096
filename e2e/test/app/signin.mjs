// @ts-check
// A parent signs in with Google (loopback receiver, Google stand-in, Auth emulator) and the window locks down
// in kid-safe "strict": window flags as the window manager sees them, the way back to "soft", the navigation
// policy, the inactivity warning and session end, the leaving shortcuts, the adult gate before exit, and the
// sign-out that a 401 from the tutoring service causes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { KEYS } from '../../harness/webdriver.mjs';
import {
  appWindow,
  clickRole,
  control,
  currentScreen,
  hasRole,
  invoke,
  forgetSignIn,
  passAdultGate,
  readGateSum,
  recordEvents,
  recordedEvents,
  screenshot,
  signInFromLogin,
  sleep,
  waitForEvent,
  waitForRole,
  waitForScreen,
  waitForText,
  waitForWindowFlags,
  testWith,
  typeOnKeyboard,
} from './steps.mjs';
import { waitFor } from '../../harness/wait.mjs';

const SCREEN = { width: 1600, height: 1000 };
const kidSafeEvents = (type) => (e) => e.event === 'kid_safe:event' && e.payload?.event_type === type;

export function signInTests(t, ctx) {
  return t.test('sign-in and kid-safe lockdown', async (t) => {
    const test = testWith(t, ctx);
    const { client, env, urls } = ctx;

    await test('the app opens on the login screen (an adult signs out a remembered parent first)', async () => {
      await waitFor(async () => (await currentScreen(client)) !== 'loading', {
        timeoutMs: 30_000,
        what: 'el fin de la carga',
      });
      // The exit gate closes the app, so a remembered parent is forgotten through the page's own storage.
      if ((await currentScreen(client)) === 'main') await forgetSignIn(client);
      await waitForScreen(client, 'login');
      await waitForRole(client, 'heading', 'Korvik');
      await waitForText(client, 'Tu tutor IA — aprende como nunca antes');
      await screenshot(ctx, 'login');
    });

    await test('"Continuar con Google" signs the parent in through the loopback receiver and locks the window in strict', async () => {
      await recordEvents(client, ['kid_safe:event']);
      await signInFromLogin(client);
      await waitForText(client, '¡Hola, Sofía!');
      assert.ok(await hasRole(client, 'button', 'Modo padre (solo adultos)'));
      await waitForText(client, 'Modo protegido');
      // The fake default browser went to the Google stand-in and was sent on to the app's loopback port.
      const browserLog = readFileSync(join(ctx.world.runDir, 'browser.log'), 'utf8');
      assert.match(browserLog, /302 http:\/\/127\.0\.0\.1:8788\/o\/oauth2\/v2\/auth\?client_id=/);
      assert.match(browserLog, /200 http:\/\/127\.0\.0\.1:\d+\/\?code=[^&]+&state=/);
      assert.equal(await invoke(client, 'kid_safe_get_mode'), 'strict');
      const applied = await waitForEvent(client, kidSafeEvents('mode_applied'), { what: 'mode_applied' });
      assert.equal(applied.payload.mode, 'strict');
      assert.deepEqual(applied.payload.payload, {
        inactivity_minutes: 5,
        flags: { fullscreen: true, decorations: false, always_on_top: true, skip_taskbar: true, resizable: false },
      });
      const { flags, win } = await waitForWindowFlags(
        env,
        (f) => f.fullscreen && f.above && f.skipTaskbar,
        'las banderas de strict',
      );
      assert.deepEqual(flags, { fullscreen: true, above: true, skipTaskbar: true, decorations: 0, fixedSize: true });
      await screenshot(ctx, 'main-strict');
      // Full screen means the whole screen: nothing of the desktop is left around the window.
      const hints = win.props
        .split('\n')
        .filter((line) => /program specified (minimum|maximum) size/.test(line))
        .map((l) => l.trim());
      assert.deepEqual(
        { width: win.width, height: win.height },
        SCREEN,
        `la ventana en strict mide ${win.width}×${win.height}; ${hints.join('; ')}`,
      );
    });

    await test('kid_safe_apply "soft" gives the window its frame back, and "strict" locks it again', async () => {
      assert.equal(await invoke(client, 'kid_safe_apply', { args: { mode: 'soft' } }), null);
      const soft = await waitForWindowFlags(env, (f) => !f.fullscreen && f.decorations !== 0, 'las banderas de soft');
      assert.deepEqual(soft.flags, {
        fullscreen: false,
        above: false,
        skipTaskbar: false,
        decorations: 1,
        fixedSize: false,
      });
      assert.equal(await invoke(client, 'kid_safe_get_mode'), 'soft');
      assert.equal(await invoke(client, 'kid_safe_apply', { args: { mode: 'strict' } }), null);
      const strict = await waitForWindowFlags(
        env,
        (f) => f.fullscreen && f.decorations === 0,
        'las banderas de strict otra vez',
      );
      assert.deepEqual(strict.flags, {
        fullscreen: true,
        above: true,
        skipTaskbar: true,
        decorations: 0,
        fixedSize: true,
      });
      // "off" stays refused without the override.
      await assert.rejects(
        invoke(client, 'kid_safe_apply', { args: { mode: 'off' } }),
        /Modo 'off' no está permitido en producción \(regla #91 ADR-022\)/,
      );
    });

    await test('a navigation to an address outside the allowlist is cancelled, the page stays and hears url_blocked', async () => {
      const target = `${urls.google}/o/oauth2/v2/auth?desde=korvik`;
      await recordEvents(client, ['kid_safe:event']);
      await client.executeScript(
        'window.__e2eSinNavegar = true; setTimeout(() => { location.href = arguments[0]; }, 0);',
        [target],
      );
      try {
        const blocked = await waitForEvent(client, kidSafeEvents('url_blocked'), {
          timeoutMs: 5000,
          what: 'url_blocked',
        });
        assert.equal(blocked.payload.mode, 'strict');
        assert.equal(blocked.payload.payload.url, target);
        await sleep(500);
        const page = await client.executeScript(
          'return { href: location.href, same: window.__e2eSinNavegar === true }',
        );
        assert.deepEqual(page, { href: 'korvik://localhost/', same: true });
      } finally {
        // When the policy let it through, bring the app back for the next steps.
        const href = await client.executeScript('return location.href');
        if (!href.startsWith('korvik://localhost/')) {
          await client.command('POST', `/session/${client.sessionId}/url`, { url: 'korvik://localhost/' });
          await waitForScreen(client, 'main');
        }
      }
    });

    await test('inactivity: the warning overlay, then the session-ended screen; an adult continues the lesson', async () => {
      // One minute of watchdog; nothing may touch the page (pointer, keys) until the session ends.
      await recordEvents(client, ['kid_safe:event', 'kid_safe:session_end']);
      const started = Date.now();
      assert.equal(await invoke(client, 'kid_safe_apply', { args: { mode: 'strict', inactivity_minutes: 1 } }), null);
      await waitForRole(client, 'alertdialog', '¿Sigues ahí?', { timeoutMs: 80_000 });
      const warnedAfter = Date.now() - started;
      assert.ok(warnedAfter >= 59_000 && warnedAfter < 70_000, `aviso a los ${warnedAfter} ms`);
      await waitForText(client, /Si nadie responde, vamos a pausar la lección en\s+\d+\s+segundos\./);
      assert.ok(await hasRole(client, 'button', '¡Sigo aquí!'));
      const warning = (await recordedEvents(client, kidSafeEvents('inactivity_warning')))[0];
      assert.deepEqual(warning.payload.payload, { countdown_seconds: 30, inactivity_minutes: 1 });
      await screenshot(ctx, 'inactivity-overlay');

      await waitForScreen(client, 'ended', { timeoutMs: 45_000 });
      const endedAfter = Date.now() - started;
      assert.ok(endedAfter >= 89_000 && endedAfter < 100_000, `fin a los ${endedAfter} ms`);
      await waitForRole(client, 'heading', 'Pásale a un adulto');
      await waitForText(client, 'Pausamos la lección porque nadie respondió por un rato.');
      const ends = await recordedEvents(client, (e) => e.event === 'kid_safe:session_end');
      assert.deepEqual(
        ends.map((e) => e.payload),
        ['inactivity'],
      );
      assert.equal((await recordedEvents(client, kidSafeEvents('auto_exit_inactivity'))).length, 1);
      await screenshot(ctx, 'session-ended');

      await clickRole(client, 'button', 'Continuar la lección');
      await passAdultGate(client, 'Continuar la lección', { onReady: () => screenshot(ctx, 'adult-gate') });
      await waitForScreen(client, 'main');
      await waitForText(client, '¡Hola, Sofía!');
      const resumed = (await recordedEvents(client, kidSafeEvents('mode_applied'))).at(-1);
      assert.equal(resumed.payload.payload.inactivity_minutes, 5);
    });

    await test('leaving shortcuts are cancelled and reported as shortcut_blocked', async () => {
      await recordEvents(client, ['kid_safe:event']);
      await client.executeScript(`window.__e2eKeys = [];
        document.addEventListener('keydown', (e) => window.__e2eKeys.push(e.key), true);`);
      // The UI names the Command (meta) chords "Cmd+…"; WebDriver can press the meta modifier itself.
      await client.pressKeys([KEYS.Meta, 'q']);
      await waitForEvent(
        client,
        (e) => kidSafeEvents('shortcut_blocked')(e) && e.payload.payload.shortcut === 'Cmd+Q',
        { what: 'Cmd+Q' },
      );
      // Ctrl+W from the real keyboard (X test extension), through the window manager, GTK and WebKit.
      await typeOnKeyboard(env, 'ctrl+w');
      const ctrlW = await waitForEvent(
        client,
        (e) => kidSafeEvents('shortcut_blocked')(e) && e.payload.payload.shortcut === 'Ctrl+W',
        { what: 'Ctrl+W' },
      );
      assert.equal(ctrlW.payload.mode, 'strict');
      // Cancelled in the capture phase: the page's own handlers never saw the W.
      const keys = await client.executeScript('return window.__e2eKeys');
      assert.ok(!keys.includes('w'), JSON.stringify(keys));
      assert.equal(await currentScreen(client), 'main');
    });

    await test(
      'Ctrl+Q (the Linux quit chord) from the real keyboard is reported as shortcut_blocked',
      {
        todo: 'la interfaz solo nombra Cmd+Q (tecla meta); en Linux la tecla Super no llega como metaKey y Ctrl+Q no tiene nombre',
      },
      async () => {
        await recordEvents(client, ['kid_safe:event']);
        await typeOnKeyboard(env, 'ctrl+q');
        await waitForEvent(
          client,
          (e) => kidSafeEvents('shortcut_blocked')(e) && /Q$/.test(e.payload.payload.shortcut),
          { timeoutMs: 2000, what: 'Ctrl+Q' },
        );
      },
    );

    await test('the adult gate guards exit: Escape and "Volver" keep the app, a wrong sum or a short hold do not pass', async () => {
      await clickRole(client, 'button', 'Salir');
      await waitForRole(client, 'dialog', 'Cerrar Korvik');
      await waitForText(client, /solo para adultos/i);
      await client.pressKeys([KEYS.Escape]);
      await sleep(300);
      assert.ok(await hasRole(client, 'dialog', 'Cerrar Korvik'), 'Escape cerró la compuerta');
      await clickRole(client, 'button', 'Volver');
      await waitFor(async () => !(await hasRole(client, 'dialog', 'Cerrar Korvik')), { what: 'el cierre con Volver' });
      assert.equal(await currentScreen(client), 'main');

      await clickRole(client, 'button', 'Salir');
      const first = await readGateSum(client, 'Cerrar Korvik');
      await client.sendKeys(first.input, String(first.sum + 1));
      await client.pressAndHold(await waitForRole(client, 'button', 'Mantén pulsado para continuar'), 1700);
      await waitForText(client, 'Resuelve la operación primero.');
      const second = await readGateSum(client, 'Cerrar Korvik');
      assert.equal(
        await client.executeScript('return arguments[0].value', [
          { 'element-6066-11e4-a52e-4f735466cecf': second.input },
        ]),
        '',
      );
      await client.sendKeys(second.input, String(second.sum));
      await client.pressAndHold(await waitForRole(client, 'button', 'Mantén pulsado para continuar'), 1000);
      await sleep(800);
      assert.ok(await hasRole(client, 'dialog', 'Cerrar Korvik'), 'una pulsación de 1 s pasó la compuerta');
      // Passing it closes the app (the exit group); "Volver" keeps it.
      await clickRole(client, 'button', 'Volver');
      await waitFor(async () => !(await hasRole(client, 'dialog', 'Cerrar Korvik')), { what: 'el cierre con Volver' });
      assert.equal(await currentScreen(client), 'main');
    });

    await test('Alt+F4 from the real keyboard leaves the strict window open', async () => {
      assert.equal(await invoke(client, 'kid_safe_get_mode'), 'strict');
      await typeOnKeyboard(env, 'alt+F4');
      await sleep(1500);
      await appWindow(env);
      assert.equal(await currentScreen(client), 'main');
    });

    await test('a 401 from the tutoring service signs the parent out and reloads into the login screen once, in soft', async () => {
      await control(urls.tutoring, 'POST', 'force', { endpoint: 'children', status: 401, count: 5 });
      try {
        // The child home loads the children again on a fresh page.
        await client.command('POST', `/session/${client.sessionId}/url`, { url: 'korvik://localhost/' });
        await waitFor(async () => (await client.executeScript('return location.search')) === '?next=%2F', {
          timeoutMs: 45_000,
          what: 'la recarga con ?next=',
        });
        await waitForScreen(client, 'login');
        await client.executeScript('window.__e2eTrasRecarga = true');
        await sleep(3000);
        assert.equal(
          await client.executeScript('return window.__e2eTrasRecarga === true'),
          true,
          'la página se recargó otra vez',
        );
        assert.equal(await currentScreen(client), 'login');
        const { forced } = await control(urls.tutoring, 'GET', 'state');
        assert.equal(forced.children?.remaining, 4, JSON.stringify(forced));
      } finally {
        await control(urls.tutoring, 'DELETE', 'force', { endpoint: 'children' });
      }
      // The login screen is no locked trap: the window has its frame back (Alt+F4 closing it is in the exit group).
      await waitFor(async () => (await invoke(client, 'kid_safe_get_mode')) === 'soft', {
        timeoutMs: 5000,
        what: 'el modo soft',
      });
      await waitForWindowFlags(env, (f) => !f.fullscreen && !f.above && f.decorations !== 0, 'las banderas de soft');
    });
  });
}
