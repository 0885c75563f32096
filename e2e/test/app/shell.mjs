// @ts-check
// The desktop shell in the real app: window geometry, the command bridge and who may use it, the content
// security policy, and the permission check of shell operations.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

/** Geometry of the app's top-level window as xwininfo reports it. */
export async function windowGeometry(env) {
  const { stdout } = await run('xwininfo', ['-root', '-tree'], { env });
  const line = stdout.split('\n').find((l) => l.includes('"Korvik — Tu tutor IA"'));
  assert.ok(line, 'no se encontró la ventana de Korvik');
  const id = line.trim().split(/\s+/)[0];
  const info = (await run('xwininfo', ['-id', id], { env })).stdout;
  const num = (label) => Number(/** @type {RegExpExecArray} */ (new RegExp(`${label}:\\s+(-?\\d+)`).exec(info))[1]);
  return {
    id,
    width: num('Width'),
    height: num('Height'),
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
  };
}

export async function windowProperties(env, id) {
  return (await run('xprop', ['-id', id], { env })).stdout;
}

export function shellTests(t, ctx) {
  return t.test('desktop shell', async (t) => {
    const { client, env, runDir } = ctx;

    await t.test('the window opens centred at 1280×800 and will not shrink below 960×600', async () => {
      const g = await windowGeometry(env);
      assert.equal(g.width, 1280);
      assert.equal(g.height, 800);
      // Centred on the 1600×1000 screen, allowing for the window manager's frame.
      assert.ok(Math.abs(g.x + g.width / 2 - 800) <= 20, `x=${g.x}`);
      await run('xdotool', ['windowsize', g.id, '500', '300'], { env });
      await new Promise((r) => setTimeout(r, 500));
      const shrunk = await windowGeometry(env);
      assert.ok(shrunk.width >= 960 && shrunk.height >= 600, `${shrunk.width}×${shrunk.height}`);
      await run('xdotool', ['windowsize', g.id, '1280', '800'], { env });
      const props = await windowProperties(env, g.id);
      assert.match(props, /_NET_WM_ICON\(CARDINAL\)/);
      assert.match(props, /WM_NORMAL_HINTS[\s\S]*minimum size: 960 by 600/);
    });

    await t.test(
      'greet and get_app_version answer through the bridge; unknown names and bad arguments fail',
      async () => {
        assert.equal(
          await client.evaluate("window.__KORVIK__.invoke('greet', { name: 'Ana' })"),
          '¡Hola, Ana! Bienvenido a Korvik.',
        );
        assert.equal(await client.evaluate("window.__KORVIK__.invoke('get_app_version')"), '0.1.1');
        await assert.rejects(
          client.evaluate("window.__KORVIK__.invoke('greet', {})"),
          /invalid args `name` for command `greet`: command greet missing required key name/,
        );
        await assert.rejects(
          client.evaluate("window.__KORVIK__.invoke('gret', { name: 'Ana' })"),
          /comando desconocido: gret/,
        );
      },
    );

    await t.test('events reach the page through listen, and unlisten stops them', async () => {
      const got = await client.evaluate(`(async () => {
        const seen = [];
        const stop = await window.__KORVIK__.listen('prueba:eco', (p) => seen.push(p));
        await window.__KORVIK__.invoke('plugin:event|emit', { event: 'prueba:eco', payload: { n: 1, texto: 'ñ' } });
        await new Promise((r) => setTimeout(r, 200));
        stop();
        await window.__KORVIK__.invoke('plugin:event|emit', { event: 'prueba:eco', payload: { n: 2 } });
        await new Promise((r) => setTimeout(r, 200));
        return seen;
      })()`);
      assert.deepEqual(got, [{ n: 1, texto: 'ñ' }]);
    });

    await t.test('a window-changing shell operation from the page is refused', async () => {
      await assert.rejects(
        client.evaluate("window.__KORVIK__.invoke('plugin:window|set_fullscreen', { value: true })"),
        /permiso denegado: la página no puede usar plugin:window\|set_fullscreen/,
      );
      await assert.rejects(
        client.evaluate("window.__KORVIK__.invoke('plugin:process|exit', { code: 0 })"),
        /permiso denegado/,
      );
      assert.equal(await client.evaluate("window.__KORVIK__.invoke('plugin:window|is_fullscreen')"), false);
      const g = await windowGeometry(env);
      assert.equal(g.width, 1280);
    });

    await t.test('the security policy blocks inline scripts and requests to unlisted hosts', async () => {
      const result = await client.evaluate(`(async () => {
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
        const s = document.createElement('script');
        s.textContent = 'window.__inlineRan = true;';
        document.body.appendChild(s);
        let fetchError = null;
        try { await fetch('https://example.com/'); } catch (e) { fetchError = String(e); }
        await new Promise((r) => setTimeout(r, 200));
        return { inlineRan: window.__inlineRan === true, fetchError, violations };
      })()`);
      assert.equal(result.inlineRan, false);
      assert.ok(result.fetchError, 'la petición debía fallar');
      assert.ok(
        result.violations.some((v) => v.startsWith('script-src')),
        JSON.stringify(result.violations),
      );
      assert.ok(
        result.violations.some((v) => v.startsWith('connect-src')),
        JSON.stringify(result.violations),
      );
    });

    await t.test('an iframe gets no bridge', async () => {
      const result = await client.evaluate(`new Promise((resolve) => {
        const frame = document.createElement('iframe');
        frame.src = '/index.html?marco';
        frame.onload = () => {
          const w = frame.contentWindow;
          resolve({ bridge: typeof w.__KORVIK__, handler: typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.korvik) });
          frame.remove();
        };
        document.body.appendChild(frame);
      })`);
      assert.deepEqual(result, { bridge: 'undefined', handler: 'undefined' });
    });

    await t.test('a page of another origin gets no bridge and cannot reach the handler', async () => {
      await client.command('POST', `/session/${client.sessionId}/url`, { url: `${ctx.urls.google}/o/oauth2/v2/auth` });
      const foreign = await client.executeScript(
        'return { bridge: typeof window.__KORVIK__, handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvik), origin: location.origin }',
      );
      assert.equal(foreign.bridge, 'undefined');
      assert.equal(foreign.handler, 'undefined');
      await client.command('POST', `/session/${client.sessionId}/url`, { url: 'korvik://localhost/' });
      assert.equal(await client.executeScript('return typeof window.__KORVIK__'), 'object');
    });

    await t.test('window.open is refused', async () => {
      const opened = await client.executeScript("return window.open('korvik://localhost/') === null");
      assert.equal(opened, true);
      await client.screenshot(join(runDir, 'shell-window.png'));
    });
  });
}
