// @ts-check
// Short lessons, one per part of the lesson screen (the tutoring stand-in's `lesson` setting), after the full
// lesson and in the same sign-in: every visual aid and its variants, the five declarative games, the embedded
// game with both fallbacks and the real video, the pause and error messages, a wrong quiz answer and each
// summary text. Each card gets a screenshot; every screenshot is also an axe-core check (steps.mjs).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from '../../harness/wait.mjs';
import { ELEMENT_KEY, KEYS } from '../../harness/webdriver.mjs';
import { clickRole, control, hasRole, screenshot, sleep, waitForRole, waitForText } from './steps.mjs';

const run = promisify(execFile);

async function startLesson(ctx, lesson) {
  // Whatever an earlier failure left on screen: back to the greeting first.
  if (await hasRole(ctx.client, 'button', 'Terminar')) await clickRole(ctx.client, 'button', 'Terminar');
  if (await hasRole(ctx.client, 'button', 'Reintentar')) await clickRole(ctx.client, 'button', 'Reintentar');
  await control(ctx.urls.tutoring, 'POST', 'voice', {
    lesson,
    pace: 'fast',
    quiz_wait_ms: 60_000,
    enrichment_wait_ms: 60_000,
  });
  await waitForText(ctx.client, '¡Hola, Sofía!');
  await clickRole(ctx.client, 'button', '¡Sí, vamos!');
  await waitForRole(ctx.client, 'button', 'Terminar', { timeoutMs: 30_000 });
}

async function endLesson(ctx) {
  // The stand-in may close a finished short lesson itself while we reach for "Terminar".
  if (await hasRole(ctx.client, 'button', 'Terminar')) {
    await clickRole(ctx.client, 'button', 'Terminar', { timeoutMs: 2000 }).catch(() => {});
  }
  await waitForText(ctx.client, '¡Hola, Sofía!');
}

async function next(ctx) {
  const { delivered } = await control(ctx.urls.tutoring, 'POST', 'voice/next', {});
  assert.ok(delivered >= 1, 'ninguna sesión de voz abierta recibió «next»');
}

/** Boxes of everything drawn in the step card's figure that reach outside the card (real layout, in px). */
const OUTSIDE_SCRIPT = `
  const card = arguments[0];
  const c = card.getBoundingClientRect();
  const out = [];
  for (const el of card.querySelectorAll('figure *')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.left < c.left - 1 || r.right > c.right + 1 || r.top < c.top - 1 || r.bottom > c.bottom + 1) {
      out.push(el.tagName + ' ' + (el.textContent || '').slice(0, 20) + ' ' + JSON.stringify([r.left, r.right, c.left, c.right].map(Math.round)));
    }
  }
  return out;`;

/** Mean brightness (0..1) and colour spread of a window area, from an X screenshot. */
async function areaStats(ctx, file, rect) {
  const crop = `${Math.round(rect.width)}x${Math.round(rect.height)}+${Math.round(rect.x)}+${Math.round(rect.y)}`;
  const { stdout } = await run('convert', [
    file,
    '-crop',
    crop,
    '+repage',
    '-format',
    '%[fx:mean] %[fx:standard_deviation]',
    'info:',
  ]);
  const [mean, spread] = stdout.trim().split(/\s+/).map(Number);
  return { mean, spread };
}

export async function lessonVariantTests(runTest, ctx) {
  const { client } = ctx;
  // Every short lesson runs by default; KORVIK_E2E_SHORT=quiz,games runs only those.
  const chosen = process.env.KORVIK_E2E_SHORT ? process.env.KORVIK_E2E_SHORT.split(',') : null;
  const test = (name, fn) => (chosen && !chosen.some((o) => name.includes(`"${o}"`)) ? undefined : runTest(name, fn));

  await test('short lesson "visual_aids": every kind of visual aid and variant stays inside its card', async () => {
    await startLesson(ctx, 'visual_aids');
    for (let i = 0; i < 13; i += 1) {
      const card = await waitForRole(client, 'region', `Paso ${i + 1} de 13`, { timeoutMs: 20_000 });
      const outside = await client.executeScript(OUTSIDE_SCRIPT, [{ [ELEMENT_KEY]: card }]);
      const title = await client.executeScript('return arguments[0].querySelector("h2")?.textContent ?? ""', [
        { [ELEMENT_KEY]: card },
      ]);
      assert.deepEqual(outside, [], `«${title}»: partes fuera de la tarjeta`);
      await screenshot(ctx, `aid-${String(i + 1).padStart(2, '0')}`);
      await next(ctx);
    }
    await endLesson(ctx);
  });

  await test('short lesson "games": the five declarative games; a match retry shows a new board', async () => {
    await startLesson(ctx, 'games');
    for (const title of [
      'Sombrea la fracción',
      'Elige la respuesta',
      'Clasifica cada uno',
      'Ponlo en orden',
      'Une las parejas',
    ]) {
      await waitForRole(client, 'region', title, { timeoutMs: 20_000 });
      await screenshot(ctx, `game-${title}`);
      if (title === 'Une las parejas') {
        const board = () =>
          client.executeScript(
            "return [...document.querySelectorAll('.kv-match-column')].map((c) => [...c.querySelectorAll('button')].map((b) => b.getAttribute('aria-label')).join('|'))",
          );
        const first = await board();
        // Two different wrong boards use up both attempts; a matched right item is freed by tapping it.
        const boards = [
          [
            ['1/2', 'Un tercio'],
            ['1/3', 'Un cuarto'],
            ['1/4', 'Un medio'],
          ],
          [
            ['1/2', 'Un cuarto'],
            ['1/3', 'Un medio'],
            ['1/4', 'Un tercio'],
          ],
        ];
        for (const [attempt, pairs] of boards.entries()) {
          if (attempt === 1)
            for (const right of ['Un tercio', 'Un cuarto', 'Un medio'])
              await clickRole(client, 'button', `Con: ${right}`);
          for (const [left, right] of pairs) {
            await clickRole(client, 'button', `Une: ${left}`);
            await clickRole(client, 'button', `Con: ${right}`);
          }
          await sleep(600);
          await clickRole(client, 'button', 'Comprobar');
          if (attempt === 0) await waitForText(client, 'Casi. Míralo otra vez con calma.');
        }
        await waitForText(client, '¡Casi! Sigue intentando.');
        await screenshot(ctx, 'game-match-result');
        await sleep(600);
        await clickRole(client, 'button', 'Intentar otra vez');
        await waitFor(async () => (await hasRole(client, 'button', 'Intentar otra vez')) === false, {
          what: 'un tablero nuevo',
        });
        assert.notDeepEqual(await board(), first, 'el tablero nuevo repite el anterior');
        // The finished game already ended the enrichment.
        await waitForText(client, '¡Genial!');
        continue;
      }
      await clickRole(client, 'button', 'Ya terminé');
    }
    await endLesson(ctx);
  });

  await test('short lesson "content": embedded game, both fallbacks and a real video that plays by itself', async () => {
    await client.executeScript(
      "window.__cspViolations = []; document.addEventListener('securitypolicyviolation', (e) => window.__cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));",
    );
    // The video element's events, kept for the message of a video that does not start.
    await client.executeScript(
      "window.__mediaEvents = []; for (const type of ['canplay', 'play', 'playing', 'pause', 'volumechange', 'waiting', 'stalled', 'ended', 'error']) document.addEventListener(type, (e) => { if (e.target.matches?.('video.kv-media')) window.__mediaEvents.push(type + '@' + e.target.currentTime.toFixed(2) + (e.target.muted ? ' muted' : '')); }, true);",
    );
    await startLesson(ctx, 'content');
    const frameLoaded = () =>
      client.executeScript(
        "return performance.getEntriesByType('resource').filter((e) => e.name.includes('/media/juego-fracciones.html')).length",
      );

    await waitForRole(client, 'region', 'Juego de Korvik', { timeoutMs: 20_000 });
    await waitFor(async () => (await frameLoaded()) >= 1, { what: 'el juego incrustado', timeoutMs: 10_000 });
    await sleep(500);
    await screenshot(ctx, 'content-embedded-game');
    await clickRole(client, 'button', 'Ya terminé');

    // An invalid configuration: no game is offered; the enrichment shows its address instead.
    await waitForText(client, 'Juego que se muestra por su dirección', { timeoutMs: 20_000 });
    assert.equal(await client.executeScript("return !!document.querySelector('.kv-game')"), false);
    await waitFor(async () => (await frameLoaded()) >= 2, { what: 'el juego por su dirección', timeoutMs: 10_000 });
    await screenshot(ctx, 'content-invalid-config');
    await clickRole(client, 'button', 'Ya terminé');

    await waitForText(client, 'Este contenido no está disponible ahora. ¡Sigamos con la clase! ✨', {
      timeoutMs: 20_000,
    });
    await screenshot(ctx, 'content-unavailable');
    await clickRole(client, 'button', 'Ya terminé');

    await waitForRole(client, 'region', 'Video de Korvik', { timeoutMs: 20_000 });
    const state = () =>
      client.executeScript(
        "const v = document.querySelector('video.kv-media'); return v && { t: v.currentTime, ready: v.readyState, w: v.videoWidth, paused: v.paused, ended: v.ended, muted: v.muted, failure: v.error && v.error.code }",
      );
    const start = await waitFor(
      async () => {
        const s = await state();
        return s && s.ready >= 2 ? s : null;
      },
      { what: 'el video cargado', timeoutMs: 15_000 },
    );
    assert.equal(start.failure, null);
    assert.equal(start.w, 640);
    // It starts by itself: nobody touches it.
    const playing = await waitFor(
      async () => {
        const s = await state();
        // A short clip may already have played to its end by the time it is looked at.
        return s.t > start.t + 0.5 || s.ended ? s : null;
      },
      { what: 'el video avanzando', timeoutMs: 10_000 },
    ).catch(async (err) => {
      const events = await client.executeScript('return window.__mediaEvents');
      throw new Error(`${err.message}; estado ${JSON.stringify(await state())}; eventos ${events.join(' ')}`);
    });
    assert.equal(playing.paused, false);
    // With sound and no big button: the app's web view lets media start by itself with its sound.
    assert.equal(playing.muted, false);
    assert.equal(await hasRole(client, 'button', 'Activar sonido'), false);
    assert.equal(await hasRole(client, 'button', 'Ver el video'), false);
    const file = await screenshot(ctx, 'content-video');
    const rect = await client.executeScript(
      "const r = document.querySelector('video.kv-media').getBoundingClientRect(); return { x: r.x * devicePixelRatio, y: r.y * devicePixelRatio, width: r.width * devicePixelRatio, height: r.height * devicePixelRatio }",
    );
    const { mean, spread } = await areaStats(ctx, file, rect);
    assert.ok(mean > 0.15 && spread > 0.05, `el cuadro del video parece negro (media ${mean}, dispersión ${spread})`);
    assert.deepEqual(await client.executeScript('return window.__cspViolations'), []);
    // The end of the video ends the enrichment by itself.
    await waitForText(client, '¡Genial!', { timeoutMs: 15_000 });
    await endLesson(ctx);
  });

  await test('short lesson "messages": the pause keeps the lesson on; an error from the service ends it', async () => {
    await startLesson(ctx, 'messages');
    await waitForRole(client, 'region', 'Paso 1 de 1', { timeoutMs: 20_000 });
    await waitFor(
      async () => {
        const { sessions } = await control(ctx.urls.tutoring, 'GET', 'voice');
        return sessions.at(-1).sent.some((m) => m.type === 'korvik_paused');
      },
      { what: 'korvik_paused' },
    );
    await waitForText(client, 'Te escucho');
    await screenshot(ctx, 'messages-paused');
    await next(ctx);
    await waitForText(client, 'La conexión con Korvik se interrumpió. Intenta de nuevo.', { timeoutMs: 20_000 });
    await screenshot(ctx, 'messages-error');
    await clickRole(client, 'button', 'Reintentar');
    await waitForText(client, '¡Hola, Sofía!');
  });

  await test('short lesson "quiz": a wrong answer, then each summary text', async () => {
    await startLesson(ctx, 'quiz');
    await waitForRole(client, 'region', 'Pregunta 1 de 2', { timeoutMs: 20_000 });
    await clickRole(client, 'radio', 'Tres');
    await waitFor(
      async () =>
        (
          await client.executeScript(
            "return [...document.querySelectorAll('.kv-quiz-option')].map((b) => b.dataset.state)",
          )
        ).join() === 'wrong,correct,dimmed',
      { what: 'la respuesta marcada como incorrecta' },
    );
    // Announced to screen readers from the polite status region.
    const status = await client.executeScript("return document.querySelector('.kv-quiz-live').textContent");
    assert.ok(status.includes('No era esa. La respuesta es B: Cuatro.'), status);
    await screenshot(ctx, 'quiz-wrong');
    await next(ctx);
    await waitForRole(client, 'region', 'Pregunta 2 de 2', { timeoutMs: 20_000 });
    // By keyboard, with real key presses from the question's card: Tab enters the options' radio group at its one
    // tab stop; arrows and Home/End move without choosing; Space chooses.
    const focused = () =>
      client.executeScript(
        "const a = document.activeElement; return a ? (a.getAttribute('role') ?? a.tagName) + ' ' + (a.getAttribute('aria-label') ?? a.querySelector('span:not([aria-hidden])')?.textContent ?? '') : ''",
      );
    await client.executeScript(
      'const card = document.querySelector(\'section[aria-label="Pregunta 2 de 2"]\'); card.tabIndex = -1; card.focus();',
    );
    assert.equal(await focused(), 'SECTION Pregunta 2 de 2');
    const moves = [
      [KEYS.Tab, 'radio Tres'],
      [KEYS.ArrowDown, 'radio Cuatro'],
      [KEYS.ArrowDown, 'radio Seis'],
      [KEYS.ArrowDown, 'radio Tres'],
      [KEYS.ArrowUp, 'radio Seis'],
      [KEYS.Home, 'radio Tres'],
      [KEYS.End, 'radio Seis'],
      [KEYS.ArrowLeft, 'radio Cuatro'],
    ];
    for (const [key, expected] of moves) {
      await client.pressKeys([key]);
      assert.equal(await focused(), expected);
    }
    const states = () =>
      client.executeScript(
        "return [...document.querySelectorAll('.kv-quiz-option')].map((b) => b.dataset.state).join()",
      );
    assert.equal(await states(), 'idle,idle,idle', 'una flecha eligió una respuesta');
    await client.pressKeys([KEYS.Space]);
    await waitForText(client, 'El cuadrado tiene cuatro lados iguales.');
    assert.equal(await states(), 'dimmed,correct,dimmed');
    const verdict = await client.executeScript("return document.querySelector('.kv-quiz-live').textContent");
    assert.ok(verdict.includes('¡Correcto! La respuesta es B: Cuatro.'), verdict);
    // The chosen option keeps the focus once the question is locked.
    assert.equal(await focused(), 'radio Cuatro');
    const { sessions } = await control(ctx.urls.tutoring, 'GET', 'voice');
    assert.deepEqual(
      sessions.at(-1).answers.map((a) => [a.index, a.choice]),
      [
        [0, 0],
        [1, 1],
      ],
    );
    await next(ctx);
    for (const [text, shot] of [
      ['¡Muy bien! Cada vez más cerca 💪', 'summary-partial'],
      ['¡Perfecto! Lo dominaste 🌟', 'summary-perfect'],
      ['¡Buen intento! Practicar es aprender ✨', 'summary-zero'],
    ]) {
      await waitForText(client, text, { timeoutMs: 20_000 });
      await screenshot(ctx, shot);
      await next(ctx);
    }
    await endLesson(ctx);
    await control(ctx.urls.tutoring, 'POST', 'voice', { lesson: 'full' });
  });
}
