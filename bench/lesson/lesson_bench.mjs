#!/usr/bin/env node
// A spoken lesson in the real app (Xvfb, PulseAudio virtual microphone, stand-ins, WebKitWebDriver), measuring:
//  1. microphone to service: each binary frame the page sends on the voice link is paired, in order, with the
//     stand-in's receive timestamp of that frame; the page side is timestamped where the host's `mic:frame`
//     event is handled (the frame is sent in the same task). Host capture → page delivery is not included: the
//     host logs no per-frame timestamp (bench/shell's event benchmark measures that hop).
//  2. tutor-chunk scheduling: where the page schedules each 24 kHz chunk on the audio clock (AudioBufferSource
//     start times), paired with the stand-in's send log; a chunk "with a gap" starts later than the previous
//     chunk of the same utterance ends (the queue ran dry and the child hears a click or a pause).
//  3. latency added before the first chunk of each utterance: from the chunk's arrival on the voice link to the
//     moment it is heard (the audio-clock start, converted with the context time when it was scheduled); this is
//     what the jitter buffer costs.
// Prints figures; asserts nothing.
//
// usage: node bench/lesson/lesson_bench.mjs [seconds=60]
//        KORVIK_E2E_WORLD=<state file> joins a world from `node e2e/harness/world.mjs --webdriver --state <file>`.
import { existsSync } from 'node:fs';
import { APP_BINARY, createRunDir } from '../../e2e/harness/paths.mjs';
import { appCapabilities } from '../../e2e/harness/webdriver.mjs';
import { joinWorld, startWorld } from '../../e2e/harness/world.mjs';
import { waitFor } from '../../e2e/harness/wait.mjs';
import { clickRole, control, ensureSignedIn, sleep, waitForRole, waitForText } from '../../e2e/test/app/steps.mjs';
import { chunkGaps, installLessonProbe, readLessonProbe } from '../../e2e/test/app/lesson-probe.mjs';

const seconds = Number(process.argv[2] ?? 60);
if (!existsSync(APP_BINARY)) throw new Error(`falta ${APP_BINARY}`);

const quantile = (sorted, q) =>
  sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] : NaN;
function summary(values) {
  const s = [...values].sort((a, b) => a - b);
  return { n: s.length, p50: quantile(s, 0.5), p99: quantile(s, 0.99), max: s.at(-1) ?? NaN };
}
const ms = (v) => `${v.toFixed(2)} ms`;

// The child's answers, said once the tutor has asked (the page holds the microphone back while the tutor speaks).
const ANSWERS = [
  [/Korvik: ¡Hola, Sofía! Soy Korvik\./, 'Hola Korvik, estoy lista para aprender.'],
  ['Korvik: ¿Cuántas manzanas ves?', 'Tres manzanas.'],
  ['Korvik: ¿Qué número está resaltado?', 'El seis.'],
  ['Korvik: ¿Cuántas canicas hay en total?', 'Ocho canicas.'],
];

async function main() {
  const runDir = createRunDir();
  const world = process.env.KORVIK_E2E_WORLD
    ? joinWorld(process.env.KORVIK_E2E_WORLD)
    : await startWorld({ runDir, webdriver: true, ports: 'profile', display: true });
  const { client } = world.webdriver;
  const urls = world.urls;
  try {
    await client.newSession(appCapabilities(APP_BINARY));
    await client.waitForElement('css selector', '#root *', { timeoutMs: 30_000 });
    await ensureSignedIn(client);
    await control(urls.tutoring, 'POST', 'voice', { pace: 'realtime', answer_wait_ms: 8000, timestamp_chunks: true });
    await waitForText(client, '¡Hola, Sofía!');
    await installLessonProbe(client);
    await clickRole(client, 'button', '¡Sí, vamos!');
    await waitForRole(client, 'button', 'Terminar', { timeoutMs: 30_000 });
    const started = Date.now();
    for (const [line, words] of ANSWERS) {
      if (Date.now() - started > seconds * 1000) break;
      await waitForText(client, line, { timeoutMs: 30_000 });
      await sleep(600);
      await world.audio.speak(words);
    }
    while (Date.now() - started < seconds * 1000) await sleep(500);
    // Muted, the page sends no more frames, so both sides hold the same list when read.
    await clickRole(client, 'button', 'Silenciar micrófono');
    await sleep(500);
    const probe = await readLessonProbe(client);
    const { sessions } = await control(urls.tutoring, 'GET', 'voice');
    const session = sessions.at(-1);
    await clickRole(client, 'button', 'Terminar');
    await waitFor(async () => (await control(urls.tutoring, 'GET', 'voice')).sessions.at(-1).close, {
      what: 'el cierre',
    });
    report(probe, session, seconds);
  } finally {
    await client.deleteSession().catch(() => {});
    await control(urls.tutoring, 'POST', 'voice', { answer_wait_ms: 15_000, timestamp_chunks: false }).catch(() => {});
    await world.stop();
  }
}

function report(probe, session, seconds) {
  const voiceSends = probe.binarySends.filter((s) => s.url.includes('/api/v1/voice'));
  const received = session.audio.frame_receive_times_ms;
  const paired = Math.min(voiceSends.length, received.length);
  const latency = [];
  for (let i = 0; i < paired; i += 1) latency.push(received[i] - voiceSends[i].at);
  const cadence = [];
  for (let i = 1; i < probe.micFrames.length; i += 1) cadence.push(probe.micFrames[i].at - probe.micFrames[i - 1].at);
  const samples = probe.micFrames.map((f) => f.samples);

  console.log(`Lección de ${seconds} s en la app real (ritmo del tutor: tiempo real)`);
  console.log('\nMicrófono → servicio');
  console.log(
    `  mic:frame recibidos en la página: ${probe.micFrames.length} (${summary(samples).p50} muestras por trama, p50)`,
  );
  console.log(
    `  tramas binarias enviadas por la página: ${voiceSends.length}; recibidas por el sustituto: ${received.length}` +
      (voiceSends.length === received.length ? '' : ' (cuentas distintas: emparejadas por orden las primeras)'),
  );
  console.log(`  retenidas mientras habla el tutor (guarda de 400 ms): ${probe.micFrames.length - voiceSends.length}`);
  const lat = summary(latency);
  console.log(`  página → sustituto: p50 ${ms(lat.p50)}, p99 ${ms(lat.p99)}, máx ${ms(lat.max)} (n=${lat.n})`);
  const cad = summary(cadence);
  console.log(`  intervalo entre mic:frame en la página: p50 ${ms(cad.p50)}, p99 ${ms(cad.p99)}, máx ${ms(cad.max)}`);
  console.log(`  audio recibido: ${session.audio.seconds.toFixed(2)} s, ${session.audio.utterances} frases detectadas`);

  // Pair the page's scheduled chunks with the stand-in's send log to know each chunk's utterance.
  const sent = session.tutor_chunks;
  const chunks = probe.chunks.map((c, i) => ({ ...c, utterance: sent[i]?.utterance ?? null }));
  const all = chunkGaps(chunks);
  const within = all.gaps.filter(
    (g) => chunks[g.index].utterance !== null && chunks[g.index].utterance === chunks[g.index - 1].utterance,
  );
  const late = within.filter((g) => g.gap > 0).map((g) => g.gap * 1000);
  const overlaps = all.gaps.filter((g) => g.gap < 0).length;
  const utterances = new Set(chunks.map((c) => c.utterance)).size;
  console.log('\nFragmentos del tutor (24 kHz, 30 ms)');
  console.log(
    `  programados en la página: ${chunks.length}; enviados por el sustituto: ${session.tutor_audio.chunks}; frases: ${utterances}`,
  );
  console.log(
    `  con inicio ≠ fin del anterior: ${all.notTouching} (de ellos, dentro de una misma frase: ${within.length}; solapados: ${overlaps})`,
  );
  if (late.length) {
    const g = summary(late);
    console.log(
      `  huecos dentro de una frase: p50 ${ms(g.p50)}, p99 ${ms(g.p99)}, máx ${ms(g.max)}, total ${ms(late.reduce((a, b) => a + b, 0))}`,
    );
  }
  const sendGaps = [];
  for (let i = 1; i < sent.length; i += 1)
    if (sent[i].utterance === sent[i - 1].utterance) sendGaps.push(sent[i].sent_at - sent[i - 1].sent_at);
  const sg = summary(sendGaps);
  console.log(
    `  intervalo de envío del sustituto dentro de una frase: p50 ${ms(sg.p50)}, p99 ${ms(sg.p99)}, máx ${ms(sg.max)}`,
  );
  const pairs = chunks.filter(
    (c, i) => i > 0 && c.utterance !== null && c.utterance === chunks[i - 1].utterance,
  ).length;
  console.log(
    `  GAPS: fragmentos que empiezan después de que terminó el anterior (misma frase): ${late.length} de ${pairs}`,
  );
  const arrivals = probe.binaryArrivals.filter((a) => a.url.includes('/api/v1/voice'));
  if (arrivals.length === chunks.length) {
    const firstDelay = [];
    chunks.forEach((c, i) => {
      if (i > 0 && c.utterance === chunks[i - 1].utterance) return;
      firstDelay.push(c.at - arrivals[i].at + (c.when - c.contextTime) * 1000);
    });
    const fd = summary(firstDelay);
    console.log(
      `  LATENCIA añadida antes del primer fragmento de cada frase (llegada → se oye): p50 ${ms(fd.p50)}, máx ${ms(fd.max)} (n=${fd.n})`,
    );
  } else {
    console.log(
      `  llegadas binarias (${arrivals.length}) y fragmentos programados (${chunks.length}) no se emparejan: sin latencia añadida`,
    );
  }
  const lead = chunks.map((c) => (c.when - c.contextTime) * 1000);
  const ld = summary(lead);
  console.log(`  adelanto al programar (inicio − reloj de audio): p50 ${ms(ld.p50)}, p99 ${ms(ld.p99)}`);
}

main().catch((err) => {
  console.error(`La medición falló: ${err?.stack ?? err}`);
  process.exit(1);
});
