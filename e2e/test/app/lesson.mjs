// @ts-check
// A spoken lesson in the real app against the tutoring stand-in's scripted lesson: the child's voice goes from
// the virtual microphone through the host's capture to the voice link, the tutor's voice is scheduled and
// played, and the lesson stages (step card with its visual aid, the game played to the end, the video, the
// quiz, the summary) are driven through the UI until "✋ Terminar".
import assert from 'node:assert/strict';
import {
  clickRole,
  control,
  ensureSignedIn,
  findAllByRole,
  hasRole,
  recordEvents,
  recordedEvents,
  screenshot,
  sleep,
  waitForRole,
  waitForText,
  testWith,
} from './steps.mjs';
import { waitFor } from '../../harness/wait.mjs';
import { chunkGaps, installLessonProbe, readLessonProbe } from './lesson-probe.mjs';
import { lessonVariantTests } from './lesson-variants.mjs';

/** The stand-in's record of the newest voice session. */
async function voiceSession(urls) {
  const { sessions } = await control(urls.tutoring, 'GET', 'voice');
  return sessions.at(-1);
}

function waitForVoice(urls, check, what, timeoutMs = 20_000) {
  return waitFor(
    async () => {
      const session = await voiceSession(urls);
      return session && check(session) ? session : null;
    },
    { timeoutMs, what },
  );
}

const sentTypes = (session) => session.sent.map((m) => m.type);

/** The child answers aloud once the tutor has finished `tutorLine` (the microphone is held back while it speaks). */
async function answerAloud(ctx, tutorLine, words) {
  await waitForText(ctx.client, `Korvik: ${tutorLine}`, { timeoutMs: 30_000 });
  await sleep(600);
  await ctx.world.audio.speak(words);
}
const count = (list, item) => list.filter((x) => x === item).length;

/**
 * Presses a game's main button. It changes under the pointer ("Comprobar" becomes "Siguiente"), and the game takes
 * a second click on the same spot within the double-click time for the second half of a double click.
 */
async function pressGameButton(client, name) {
  await sleep(600);
  await clickRole(client, 'button', name);
}

function peakOf(pcm) {
  let peak = 0;
  for (let i = 0; i + 1 < pcm.length; i += 2) peak = Math.max(peak, Math.abs(pcm.readInt16LE(i)));
  return peak;
}

function rmsOf(pcm) {
  let sum = 0;
  const n = Math.floor(pcm.length / 2);
  for (let i = 0; i < n; i += 1) sum += pcm.readInt16LE(i * 2) ** 2;
  return n ? Math.sqrt(sum / n) : 0;
}

/** Settings of the scripted lesson for this group (a session keeps the settings it opened with). */
const LESSON_SETTINGS = {
  pace: 'realtime',
  answer_wait_ms: 8000,
  quiz_wait_ms: 30_000,
  enrichment_wait_ms: 60_000,
  timestamp_chunks: true,
  game_type: 'drag-drop',
};

export function lessonTests(t, ctx) {
  return t.test('lesson', async (t) => {
    const test = testWith(t, ctx);
    const { client, urls, world } = ctx;
    let speakerRecording;

    // KORVIK_E2E_LESSON=short runs only the short lessons (quick reruns while working on the lesson screen).
    if (process.env.KORVIK_E2E_LESSON === 'short') {
      await test('signed in for the short lessons', () => ensureSignedIn(client));
      await lessonVariantTests(test, ctx);
      return;
    }

    await test('tapped the moment the child home shows, the tutor is heard and the playback context runs', async () => {
      // Right after sign-in (or start-up) the page is busy and the handoff answers slowly; the tap must still
      // be the gesture that lets the tutor's audio start.
      await control(urls.tutoring, 'POST', 'voice', LESSON_SETTINGS);
      await ensureSignedIn(client);
      await waitFor(() => client.executeScript("return document.body.innerText.includes('¡Hola, Sofía!')"), {
        timeoutMs: 30_000,
        intervalMs: 20,
        what: 'el saludo',
      });
      await clickRole(client, 'button', '¡Sí, vamos!');
      const recording = world.audio.recordSpeaker(5000);
      await installLessonProbe(client);
      await waitForRole(client, 'button', 'Terminar', { timeoutMs: 30_000 });
      const rms = rmsOf(await recording);
      const { chunks } = await readLessonProbe(client, { clear: true });
      assert.ok(chunks.length > 10, `${chunks.length} fragmentos del tutor`);
      assert.equal(chunks.at(-1).state, 'running');
      assert.ok(rms > 300, `RMS del altavoz ${rms.toFixed(1)}`);
      assert.equal(await client.executeScript("return document.body.innerText.includes('No puedo sonar')"), false);
      await clickRole(client, 'button', 'Terminar');
      await waitForText(client, '¡Hola, Sofía!');
      await waitForVoice(urls, (s) => s.close !== null, 'el cierre del enlace de voz');
      // What this lesson scheduled until its end must not mix with the next lesson's records.
      await readLessonProbe(client, { clear: true });
    });

    await test('"¡Sí, vamos!" starts the lesson: handoff, microphone, voice link and the tutor greeting', async () => {
      await ensureSignedIn(client);
      // A session keeps the settings it opened with. Real-time pace, as the service speaks.
      await control(urls.tutoring, 'POST', 'voice', LESSON_SETTINGS);
      await waitForText(client, '¡Hola, Sofía!');
      await installLessonProbe(client);
      const before = (await control(urls.tutoring, 'GET', 'voice')).sessions.length;
      await clickRole(client, 'button', '¡Sí, vamos!');
      speakerRecording = world.audio.recordSpeaker(4000);
      await waitForRole(client, 'button', 'Terminar', { timeoutMs: 30_000 });
      const session = await waitForVoice(urls, (s) => sentTypes(s).includes('turn_complete'), 'el saludo del tutor');
      assert.equal((await control(urls.tutoring, 'GET', 'voice')).sessions.length, before + 1);
      assert.ok(session.authenticated_at, 'el enlace de voz no se autenticó');
      assert.ok(session.child_id);
      await waitForText(client, /Korvik: ¡Hola, Sofía! Soy Korvik\./, { timeoutMs: 30_000 });
      if (ctx.lessonOfTheDay) await waitForText(client, `Hoy abrimos con ${ctx.lessonOfTheDay}.`);
      await waitForRole(client, 'region', 'Conversación');
    });

    await test('the tutor speaks: 24 kHz chunks scheduled one after another and heard on the speaker', async () => {
      const peak = peakOf(await speakerRecording);
      const probe = await readLessonProbe(client);
      assert.ok(probe.chunks.length > 10, `${probe.chunks.length} fragmentos`);
      assert.ok(
        probe.chunks.every((c) => c.sampleRate === 24_000),
        JSON.stringify(probe.chunks[0]),
      );
      assert.equal(probe.chunks.at(-1).state, 'running');
      // No chunk is scheduled over the one before it (how often one starts late is measured in bench/lesson).
      const { gaps } = chunkGaps(probe.chunks);
      const overlaps = gaps.filter((g) => g.gap < -1e-6);
      assert.deepEqual(overlaps, []);
      assert.ok(peak > 1000, `pico del altavoz ${peak}`);
      await screenshot(ctx, 'lesson-tutor-greeting');
    });

    await test("the child's voice reaches the service from the virtual microphone as 16 kHz audio", async () => {
      await waitForText(client, /Korvik: ¡Hola, Sofía! Soy Korvik\./);
      await sleep(600);
      const before = await voiceSession(urls);
      const startedAt = Date.now();
      await world.audio.speak('Hola Korvik, estoy lista para aprender.');
      const during = await voiceSession(urls);
      const wallSeconds = (Date.now() - startedAt) / 1000;
      // While the tutor is silent every host frame goes up: audio seconds keep pace with the clock.
      const rate = (during.audio.seconds - before.audio.seconds) / wallSeconds;
      assert.ok(
        rate > 0.85 && rate < 1.15,
        `${(during.audio.seconds - before.audio.seconds).toFixed(2)} s de audio en ${wallSeconds.toFixed(2)} s`,
      );
      assert.equal(during.audio.bytes % 2, 0);
      const heard = await waitForVoice(urls, (s) => s.transcriptions.length >= 1, 'la transcripción del saludo');
      assert.deepEqual(heard.transcriptions, ['¡Hola, Korvik!']);
      assert.ok(heard.audio.utterances >= 1);
      assert.ok(
        heard.audio.peak_window_rms > (heard.settings?.speech_threshold ?? 500),
        `RMS ${heard.audio.peak_window_rms}`,
      );
      const probe = await readLessonProbe(client);
      assert.ok(probe.micFrames.length > 20, `${probe.micFrames.length} mic:frame`);
      await waitForText(client, 'Sofía: ¡Hola, Korvik!');
    });

    await test('no camera device: no live camera tile and no snapshots, the lesson goes on', async () => {
      // The camera request fails as "no such device", which the UI does not count as a refusal.
      const requests = await waitFor(
        async () => {
          const { cameraRequests } = await readLessonProbe(client);
          return cameraRequests.length && cameraRequests.every((r) => r.outcome !== 'pending') ? cameraRequests : null;
        },
        { timeoutMs: 10_000, what: 'la respuesta de la cámara' },
      );
      assert.deepEqual(
        requests.map((r) => r.outcome),
        ['OverconstrainedError'],
      );
      const tile = await client.executeScript(
        "const el = document.querySelector('.kv-camera'); if (!el) return null; const r = el.getBoundingClientRect(); return { onScreen: r.right > 0 && r.left < innerWidth && r.bottom > 0 && r.top < innerHeight, pill: !!el.querySelector('.kv-camera-off') }",
      );
      assert.deepEqual(tile, { onScreen: false, pill: false });
      assert.equal((await voiceSession(urls)).video_frames.count, 0);
    });

    await test('the lesson step card shows the step, its visual aid and the question', async () => {
      await waitForRole(client, 'region', 'Paso 1 de 6', { timeoutMs: 20_000 });
      await waitForText(client, 'Contemos manzanas');
      await waitForText(client, 'Tres manzanas en fila');
      await waitForText(client, '¿Cuántas manzanas ves?');
      const aid = await client.executeScript(
        "const s = document.querySelector('[aria-label=\"Paso 1 de 6\"]'); return s ? s.querySelectorAll('svg, [role=img], figure').length : 0",
      );
      assert.ok(aid > 0, 'el paso no tiene ayuda visual');
      await screenshot(ctx, 'lesson-step-visual');
    });

    await test('the child answers each step aloud and the tutor hears every answer', async () => {
      const answers = [
        ['¿Cuántas manzanas ves?', 'Tres manzanas.'],
        ['¿Qué número está resaltado?', 'El seis.'],
        ['¿Cuántas canicas hay en total?', 'Ocho canicas.'],
        ['¿Cuántos lados tiene un triángulo?', 'Tres lados.'],
        ['¿Qué pasa después de la condensación?', 'Llueve.'],
        ['¿Cuántas mitades forman una pizza entera?', 'Dos mitades.'],
      ];
      for (const [index, [question, words]] of answers.entries()) {
        await answerAloud(ctx, question, words);
        await waitForVoice(urls, (s) => s.transcriptions.length >= index + 2, `la respuesta «${words}»`);
      }
      const session = await voiceSession(urls);
      assert.deepEqual(session.transcriptions, ['¡Hola, Korvik!', ...answers.map(([, words]) => words)]);
      assert.equal(count(sentTypes(session), 'lesson_step'), 12);
    });

    await test('the enrichment game is played to the end and reported done', async () => {
      await waitForRole(client, 'region', 'Juego de Korvik', { timeoutMs: 30_000 });
      await waitForRole(client, 'region', 'Sombrea la fracción');
      await waitForText(client, 'Sombrea 1/2 de la pizza');
      await screenshot(ctx, 'lesson-game');
      await clickRole(client, 'button', 'Porción 1 de 2, sin sombrear');
      await waitForText(client, 'Sombreadas: 1 de 2');
      await pressGameButton(client, 'Comprobar');
      await waitForText(client, '¡Excelente! Lo hiciste muy bien.');
      await pressGameButton(client, 'Siguiente');
      await waitForText(client, 'Sombrea 3/4 de la pizza');
      for (const k of [1, 2, 3]) await clickRole(client, 'button', `Porción ${k} de 4, sin sombrear`);
      await waitForText(client, 'Sombreadas: 3 de 4');
      await pressGameButton(client, 'Comprobar');
      await pressGameButton(client, '¡Terminé!');
      await waitForText(client, '¡Lo lograste!');
      await waitForText(client, 'Acertaste 2 de 2.');
      await screenshot(ctx, 'lesson-game-done');
      const session = await waitForVoice(urls, (s) => s.enrichments_done.length >= 1, 'enrichment_done del juego');
      assert.equal(session.enrichments_done[0].asset_id, 'juego-drag-drop-01');
    });

    await test('the video enrichment is closed with "Ya terminé"', async () => {
      await waitForRole(client, 'region', 'Video de Korvik', { timeoutMs: 20_000 });
      await waitForText(client, 'Fracciones en la cocina');
      // Tap once the player has settled (playing, or showing its own big button), as a child would.
      await waitFor(
        () =>
          client.executeScript(
            "const v = document.querySelector('video.kv-media'); return !!v && v.readyState >= 2 && (!v.paused || !!document.querySelector('.kv-media-action'))",
          ),
        { timeoutMs: 20_000, what: 'el video listo' },
      );
      await clickRole(client, 'button', 'Ya terminé');
      const session = await waitForVoice(urls, (s) => s.enrichments_done.length >= 2, 'enrichment_done del video');
      assert.equal(session.enrichments_done[1].asset_id, 'video-fracciones-01');
    });

    await test('the quiz is answered by tapping and each answer gets the service feedback', async () => {
      const answers = [
        ['Pregunta 1 de 3', 'Ocho'],
        ['Pregunta 2 de 3', 'Tres'],
        ['Pregunta 3 de 3', '1/2'],
      ];
      for (const [index, [question, option]] of answers.entries()) {
        await waitForRole(client, 'region', question, { timeoutMs: 20_000 });
        await clickRole(client, 'radio', option);
        await waitFor(
          async () =>
            (
              await client.executeScript(
                `return [...document.querySelectorAll('.kv-quiz-option')].map((b) => b.dataset.state)`,
              )
            ).includes('correct'),
          { what: `la corrección de «${question}»` },
        );
        if (index === 0) await screenshot(ctx, 'lesson-quiz');
      }
      const session = await voiceSession(urls);
      assert.deepEqual(
        session.answers.map((a) => [a.index, a.choice, a.valid]),
        [
          [0, 1, true],
          [1, 1, true],
          [2, 0, true],
        ],
      );
    });

    await test('the summary is shown and "✋ Terminar" ends the lesson, stopping the microphone', async () => {
      await waitForRole(client, 'region', 'Resumen de la clase', { timeoutMs: 20_000 });
      await waitForText(client, '¡Terminaste la clase!');
      await waitForText(client, /Recorriste\s+6\s+pasos/);
      await waitForText(client, /Quiz:\s+3 de 3/);
      await screenshot(ctx, 'lesson-summary');
      await clickRole(client, 'button', 'Terminar');
      await waitForText(client, '¡Hola, Sofía!');
      const session = await waitForVoice(urls, (s) => s.close !== null, 'el cierre del enlace de voz');
      assert.deepEqual(session.close, { code: 1000, reason: '', by: 'client' });
      await recordEvents(client, ['mic:frame']);
      await sleep(1000);
      assert.equal(
        (await recordedEvents(client, (e) => e.event === 'mic:frame')).length,
        0,
        'el micrófono sigue enviando mic:frame',
      );
      assert.equal(await hasRole(client, 'button', 'Terminar'), false);
    });

    await test('a refused camera shows "📷 Korvik no puede verte" and the lesson still starts', async () => {
      // No camera device exists here; the page's camera request is answered as an adult's refusal would be.
      await client.executeScript('window.__e2eProbe.refuseCamera = true');
      await clickRole(client, 'button', '¡Sí, vamos!');
      await waitForRole(client, 'button', 'Terminar', { timeoutMs: 30_000 });
      const requests = (await readLessonProbe(client)).cameraRequests;
      assert.deepEqual(
        requests.map((r) => r.outcome),
        ['OverconstrainedError', 'NotAllowedError'],
      );
      await waitForText(client, '📷 Korvik no puede verte');
      const pill = await client.executeScript(
        "const p = document.querySelector('.kv-camera-off'); return p && p.title",
      );
      assert.equal(pill, 'La cámara está desactivada');
      await screenshot(ctx, 'lesson-camera-refused');
      assert.equal((await findAllByRole(client, 'button', 'Terminar')).length, 1);
      await clickRole(client, 'button', 'Terminar');
      await waitForText(client, '¡Hola, Sofía!');
      const session = await waitForVoice(urls, (s) => s.close !== null, 'el cierre del segundo enlace');
      assert.equal(session.close.by, 'client');
      await control(urls.tutoring, 'POST', 'voice', { answer_wait_ms: 15_000, timestamp_chunks: false });
    });

    await lessonVariantTests(test, ctx);
  });
}
