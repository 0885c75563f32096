// @ts-check
// The parent area behind the adult gate: the family, the lesson of the day (checked at the tutoring stand-in),
// a session's analysis with its review box, and the way back to the child home.
import assert from 'node:assert/strict';
import {
  appWindow,
  clickRole,
  ensureSignedIn,
  findAllByRole,
  passAdultGate,
  screenshot,
  sleep,
  waitForRole,
  waitForScreen,
  waitForText,
  waitForWindowFlags,
  testWith,
} from './steps.mjs';
import { waitFor } from '../../harness/wait.mjs';

/** The parent's ID token as the identity library keeps it in the page's local storage. */
async function parentIdToken(client) {
  const raw = await client.executeScript(
    "const k = Object.keys(localStorage).find((key) => key.startsWith('firebase:authUser:')); return k ? localStorage.getItem(k) : null;",
  );
  assert.ok(raw, 'no hay usuario de Firebase en el almacenamiento local');
  return JSON.parse(raw).stsTokenManager.accessToken;
}

async function tutoringGet(urls, path, token) {
  const res = await fetch(`${urls.tutoring}${path}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(res.status, 200, `${path}: ${res.status}`);
  return res.json();
}

export function parentTests(t, ctx) {
  return t.test('parent area', async (t) => {
    const test = testWith(t, ctx);
    const { client, urls } = ctx;

    await test('a remembered parent: the app starts in strict and the window covers the whole screen', async () => {
      await ensureSignedIn(client);
      await waitForWindowFlags(ctx.env, (f) => f.fullscreen && f.decorations === 0, 'las banderas de strict');
      await sleep(1000);
      const now = await appWindow(ctx.env);
      const hints = now.props
        .split('\n')
        .filter((line) => /program specified (minimum|maximum) size/.test(line))
        .map((l) => l.trim());
      assert.deepEqual(
        { width: now.width, height: now.height },
        { width: 1600, height: 1000 },
        `la ventana en strict mide ${now.width}×${now.height}; ${hints.join('; ')}`,
      );
    });

    await test('"Modo padre" opens the adult gate, and passing it shows the family', async () => {
      await ensureSignedIn(client);
      await clickRole(client, 'button', 'Modo padre (solo adultos)');
      await passAdultGate(client, 'Entrar al modo padre');
      await waitForScreen(client, 'parent');
      await waitForRole(client, 'heading', 'Tu familia');
      await waitForRole(client, 'article', 'Sofía Gómez');
      await waitForRole(client, 'article', 'Mateo Gómez');
      await waitForText(client, 'Tercero · Colegio San José');
      assert.equal((await findAllByRole(client, 'group', 'Cerebros activos')).length, 2);
      await waitFor(async () => (await findAllByRole(client, 'heading', 'Sesiones recientes')).length === 2, {
        what: 'las sesiones de los dos hijos',
      });
      await waitFor(
        async () => !(await client.executeScript("return document.body.innerText.includes('Cargando sesiones...')")),
        { what: 'la carga de sesiones' },
      );
      await screenshot(ctx, 'parent-family');
    });

    await test('the lesson of the day is set for Sofía and the tutoring service stores it', async () => {
      await clickRole(client, 'button', 'Fijar la clase de hoy de Sofía Gómez');
      await waitForText(client, 'Elige el tema de hoy');
      const topics = await client.executeScript(
        "return [...document.querySelectorAll('.kv-parent-topic')].map((b) => ({ label: b.querySelector('.kv-parent-topic-label').textContent, ready: !b.disabled }))",
      );
      assert.ok(topics.length > 1, JSON.stringify(topics));
      // Ready topics come first; the ones still being prepared are disabled.
      const firstNotReady = topics.findIndex((topic) => !topic.ready);
      assert.ok(
        firstNotReady === -1 || topics.slice(firstNotReady).every((topic) => !topic.ready),
        JSON.stringify(topics),
      );
      await screenshot(ctx, 'parent-picker');
      const chosen = topics[0].label;
      await clickRole(client, 'button', `${chosen}Listo`);
      await waitForText(client, `✅ Clase de hoy: ${chosen}`);
      await waitForText(client, 'Cuando Sofía Gómez entre a la sesión, Korvik abre directo con este tema.');

      const token = await parentIdToken(client);
      const { children } = await tutoringGet(urls, '/api/v1/parents/me/children', token);
      const sofia = children.find((child) => child.name === 'Sofía Gómez');
      const { agenda } = await tutoringGet(urls, `/api/v1/children/${encodeURIComponent(sofia.id)}/agenda`, token);
      assert.equal(agenda?.title, chosen, JSON.stringify(agenda));
      assert.ok(agenda.topic && agenda.subject, JSON.stringify(agenda));
      ctx.lessonOfTheDay = chosen;
    });

    await test('opening a session shows its analysis with the review box', async () => {
      const row = await waitForRole(client, 'button', 'Completada · 35 min', { contains: true });
      await client.click(row);
      await waitFor(
        async () =>
          (await client.executeScript('return arguments[0].getAttribute("aria-expanded")', [
            { 'element-6066-11e4-a52e-4f735466cecf': row },
          ])) === 'true',
        { what: 'la fila abierta' },
      );
      await waitForText(client, /Ánimo: \S+/);
      await waitForText(client, /Participación: \S+/);
      await waitForText(client, 'Repaso de la clase');
      await waitForText(client, /\d+ de \d+ bien/);
      await client.executeScript(
        "document.querySelector('.kv-parent-session-analysis').scrollIntoView({ block: 'center' })",
      );
      await screenshot(ctx, 'parent-analysis');
      // A second tap closes it.
      await client.click(row);
      await waitFor(
        async () => !(await client.executeScript("return document.body.innerText.includes('Repaso de la clase')")),
        { what: 'el cierre del análisis' },
      );
    });

    await test('"Volver a la sesión" goes back to the child home', async () => {
      await clickRole(client, 'button', 'Volver a la sesión');
      await waitForScreen(client, 'main');
      await waitForText(client, '¡Hola, Sofía!');
    });
  });
}
