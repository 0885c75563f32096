// @ts-check
import { after, before, beforeEach, describe, test } from 'node:test';

/** Runs one table row, naming it when it fails. */
async function runRow(name, run) {
  try {
    await run();
  } catch (err) {
    err.message = `${name}: ${err.message}`;
    throw err;
  }
}
import assert from 'node:assert/strict';
import { api, control, emulatorToken, openSocket, pcm16k, startTutoring } from './helpers.js';
import { LESSON_STEPS } from '../src/tutoring/voice/lesson-script.js';

const SPOKEN_ANSWER = Buffer.concat([pcm16k(300, 8000), pcm16k(800, 0)]);
const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1]).toString('base64');

describe('voice link', () => {
  let svc;
  let wsUrl;
  let parent;

  async function childSession(childId = 'sofia-gomez') {
    const handoff = await api(svc.url, 'POST', `/api/v1/children/${childId}/handoff`, { token: parent });
    const exchange = await api(svc.url, 'POST', '/api/v1/children/handoff/exchange', {
      body: { code: handoff.json.handoff_code },
    });
    return exchange.json;
  }

  async function connect(auth) {
    const client = openSocket(wsUrl);
    await client.opened;
    if (auth) client.sendJson({ type: 'auth', child_id: auth.child_id, token: auth.session_token });
    return client;
  }

  const settings = (body) => control(svc.url, 'POST', '/voice', body);

  before(async () => {
    svc = await startTutoring();
    wsUrl = `${svc.url.replace(/^http/, 'ws')}/api/v1/voice`;
  });
  after(() => svc.stop());
  beforeEach(async () => {
    await control(svc.url, 'POST', '/reset');
    await settings({ pace: 'fast', frame_timeout_ms: 0 });
    parent = emulatorToken({ nowMs: svc.clock.now() });
  });

  test('closes with 4003 unless the first message is a valid "auth"', async () => {
    const session = await childSession();
    /** @type {[string, (client: any) => void][]} */
    const cases = [
      ['wrong token', (c) => c.sendJson({ type: 'auth', child_id: session.child_id, token: 'kvs_falso' })],
      [
        'token of another child',
        (c) => c.sendJson({ type: 'auth', child_id: 'mateo-gomez', token: session.session_token }),
      ],
      ['missing fields', (c) => c.sendJson({ type: 'auth' })],
      ['other message first', (c) => c.sendJson({ type: 'video_frame', data: JPEG })],
      ['audio first', (c) => c.ws.send(pcm16k(20, 100))],
      ['not JSON', (c) => c.ws.send('hola')],
    ];
    for (const [name, act] of cases) {
      const client = await connect();
      act(client);
      const { code } = await client.closed;
      assert.equal(code, 4003, name);
      assert.equal(client.texts.length, 0, name);
    }
    await settings({ auth_timeout_ms: 100 });
    const silent = await connect();
    assert.equal((await silent.closed).code, 4003);
  });

  test('closes with 4029 while the rate-limit switch is on', async () => {
    await settings({ rate_limited: true });
    const client = await connect(await childSession());
    assert.equal((await client.closed).code, 4029);
    await settings({ rate_limited: false });
    const ok = await connect(await childSession());
    await ok.next((m) => m.type === 'session_ready');
    ok.ws.close(1000);
  });

  test('closes with 4002 when the child audio stops arriving', async () => {
    await settings({ frame_timeout_ms: 300 });
    const client = await connect(await childSession());
    await client.next((m) => m.type === 'turn_complete');
    for (let i = 0; i < 5; i += 1) {
      client.ws.send(pcm16k(100, 0));
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(client.ws.readyState, client.ws.OPEN, 'frames keep the link open');
    const { code, reason } = await client.closed;
    assert.equal(code, 4002);
    assert.equal(reason, 'frame_timeout');
    const { json } = await control(svc.url, 'GET', '/voice');
    const record = json.sessions.at(-1);
    assert.equal(record.audio.frames, 5);
    assert.equal(record.close.code, 4002);
  });

  test('holds the scripted lesson in order and records what it received', async () => {
    await settings({ answer_wait_ms: 5000, quiz_wait_ms: 5000, enrichment_wait_ms: 5000, timestamp_chunks: true });
    const session = await childSession();
    const client = await connect(session);
    const listenCues = new Set([
      '¡Hola, Sofía! Soy Korvik. Hoy vamos a contar, medir y descubrir.',
      ...LESSON_STEPS.map((s) => s.check_question.q),
    ]);
    const choices = [1, 0, 0]; // right, wrong, right
    client.ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const m = JSON.parse(data.toString());
      if (m.type === 'turn_complete' && listenCues.has(m.text)) client.ws.send(SPOKEN_ANSWER);
      if (m.type === 'enrichment') {
        client.sendJson({ type: 'video_frame', data: JPEG });
        client.sendJson({ type: 'enrichment_done' });
      }
      if (m.type === 'evaluation_question')
        client.sendJson({ type: 'evaluation_answer', index: m.index, choice: choices[m.index] });
    });
    client.sendJson({ type: 'video_frame', data: 'no-es-jpeg' });
    const { code } = await client.closed;
    assert.equal(code, 1000);

    const types = client.texts.map((m) => m.type);
    const expected = ['session_ready', 'turn_complete', 'transcription', 'retrieve_tier_used'];
    for (let i = 0; i < LESSON_STEPS.length; i += 1)
      expected.push('lesson_step', 'turn_complete', 'lesson_step', 'turn_complete', 'transcription', 'turn_complete');
    expected.push('turn_complete', 'enrichment', 'turn_complete', 'enrichment', 'turn_complete', 'evaluation_start');
    for (let i = 0; i < 3; i += 1) expected.push('evaluation_question', 'evaluation_feedback', 'turn_complete');
    expected.push('wrap_up', 'turn_complete');
    assert.deepEqual(types, expected);

    const steps = client.texts.filter((m) => m.type === 'lesson_step');
    assert.deepEqual([...new Set(steps.map((s) => s.visual_spec.kind))].sort(), [
      'bar_model',
      'counting_objects',
      'labeled_image_placeholder',
      'number_line',
      'shape',
      'simple_diagram',
    ]);
    for (const s of steps.filter((x) => x.phase === 'check')) {
      assert.equal(s.check_question.options.length, 4);
      assert.ok(s.check_question.answer_idx >= 0 && s.check_question.answer_idx <= 3);
    }
    assert.deepEqual(client.texts.find((m) => m.type === 'retrieve_tier_used').tiers, ['public', 'school', 'family']);
    const [game, video] = client.texts.filter((m) => m.type === 'enrichment');
    assert.equal(game.kind, 'game');
    assert.equal(game.engine, 'declarative');
    assert.equal(game.config.type, 'drag-drop');
    assert.ok(game.config.rounds.every((r) => r.target_shaded <= r.whole_parts));
    assert.equal(video.kind, 'video');
    assert.match(video.url, /^http:\/\/localhost:\d+\/media\//);
    const feedback = client.texts.filter((m) => m.type === 'evaluation_feedback');
    assert.deepEqual(
      feedback.map((f) => f.correct),
      [true, false, true],
    );
    assert.deepEqual(
      client.texts.find((m) => m.type === 'wrap_up'),
      { type: 'wrap_up', steps_completed: 6, quiz_score: 2, quiz_total: 3 },
    );
    assert.ok(client.binaries.length > 0);
    assert.ok(
      client.binaries.every((b) => b.length <= 1440 && b.length % 2 === 0),
      'chunks of at most 30 ms at 24 kHz',
    );

    const { json } = await control(svc.url, 'GET', '/voice');
    const record = json.sessions.at(-1);
    assert.equal(record.child_id, 'sofia-gomez');
    assert.equal(record.audio.utterances, 7);
    assert.equal(record.audio.frames, 7);
    assert.equal(record.audio.frame_receive_times_ms.length, 7);
    assert.ok(Math.abs(record.audio.seconds - 7 * 1.1) < 0.01);
    assert.ok(record.audio.rms > 1000 && record.audio.peak_window_rms > 5000);
    assert.deepEqual(record.video_frames.count, 3);
    assert.deepEqual([record.video_frames.valid_jpeg, record.video_frames.invalid], [2, 1]);
    assert.deepEqual(
      record.answers.map((a) => [a.index, a.choice]),
      [
        [0, 1],
        [1, 0],
        [2, 0],
      ],
    );
    assert.deepEqual(
      record.enrichments_done.map((e) => e.asset_id),
      [game.asset_id, video.asset_id],
    );
    assert.equal(record.transcriptions.length, 7);
    assert.deepEqual(record.close, { code: 1000, reason: 'lesson_complete', by: 'server' });
    assert.equal(record.tutor_chunks.length, client.binaries.length);
    assert.equal(record.tutor_audio.chunks, client.binaries.length);
  });

  test('short lessons: each variant shows its cards, holding each until "next"', async () => {
    const count = (texts, type) => texts.filter((m) => m.type === type).length;
    // Each variant: when it has shown everything, and what it showed.
    /** @type {Record<string, [(texts: any[]) => boolean, (texts: any[]) => void]>} */
    const variants = {
      games: [
        (t) => count(t, 'enrichment') === 5,
        (t) =>
          assert.deepEqual(
            t.filter((m) => m.type === 'enrichment').map((m) => m.config.type),
            ['drag-drop', 'selection', 'classify', 'order', 'match'],
          ),
      ],
      content: [
        (t) => count(t, 'enrichment') === 4,
        (t) => {
          const [embedded, invalid, unavailable, video] = t.filter((m) => m.type === 'enrichment');
          assert.equal(embedded.engine, undefined);
          assert.equal(invalid.config.max_attempts_per_round, 6);
          assert.equal(unavailable.url, 'korvik-juegos:no-disponible');
          assert.match(video.url, /\/media\/video-fracciones\.webm$/);
        },
      ],
      visual_aids: [
        (t) => count(t, 'lesson_step') === 13,
        (t) => assert.equal(new Set(t.filter((m) => m.type === 'lesson_step').map((m) => m.visual_spec.kind)).size, 6),
      ],
      messages: [
        (t) => count(t, 'error') === 1,
        (t) =>
          assert.deepEqual(
            t.filter((m) => ['korvik_paused', 'error'].includes(m.type)).map((m) => m.type),
            ['korvik_paused', 'error'],
          ),
      ],
      quiz: [
        (t) => count(t, 'wrap_up') === 3,
        (t) =>
          assert.deepEqual(
            t.filter((m) => m.type === 'wrap_up').map((m) => m.quiz_score),
            [1, 2, 0],
          ),
      ],
    };
    for (const [lesson, [shownAll, check]] of Object.entries(variants)) {
      await settings({ lesson, quiz_wait_ms: 5000, enrichment_wait_ms: 5000 });
      const client = await connect(await childSession());
      client.ws.on('message', (data, isBinary) => {
        if (isBinary) return;
        const m = JSON.parse(data.toString());
        if (m.type === 'enrichment') client.sendJson({ type: 'enrichment_done' });
        // One wrong answer, one right.
        if (m.type === 'evaluation_question')
          client.sendJson({ type: 'evaluation_answer', index: m.index, choice: m.index === 0 ? 0 : 1 });
        if (['lesson_step', 'korvik_paused', 'error', 'wrap_up', 'evaluation_feedback'].includes(m.type))
          setImmediate(() => control(svc.url, 'POST', '/voice/next'));
      });
      const deadline = Date.now() + 10_000;
      while (!shownAll(client.texts) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      check(client.texts);
      client.ws.close(1000);
      await client.closed;
    }
    const problem = await settings({ lesson: 'ninguna' });
    assert.equal(problem.status, 400);
  });

  test('serves the lesson video in ranges, as the media player asks for it', async () => {
    const whole = await fetch(`${svc.url}/media/video-fracciones.webm`);
    assert.equal(whole.status, 200);
    assert.equal(whole.headers.get('content-type'), 'video/webm');
    const bytes = Buffer.from(await whole.arrayBuffer());
    assert.deepEqual([...bytes.subarray(0, 4)], [0x1a, 0x45, 0xdf, 0xa3], 'EBML header of a WebM file');
    assert.ok(bytes.includes('V_VP8') && bytes.includes('A_OPUS'), 'VP8 video and Opus audio tracks');
    const part = await fetch(`${svc.url}/media/video-fracciones.webm`, { headers: { Range: 'bytes=10-19' } });
    assert.equal(part.status, 206);
    assert.equal(part.headers.get('content-range'), `bytes 10-19/${bytes.length}`);
    assert.deepEqual(Buffer.from(await part.arrayBuffer()), bytes.subarray(10, 20));
    const tail = await fetch(`${svc.url}/media/video-fracciones.webm`, { headers: { Range: 'bytes=-5' } });
    assert.deepEqual(Buffer.from(await tail.arrayBuffer()), bytes.subarray(bytes.length - 5));
    const beyond = await fetch(`${svc.url}/media/video-fracciones.webm`, {
      headers: { Range: `bytes=${bytes.length}-` },
    });
    assert.equal(beyond.status, 416);
  });

  test('sends no transcription while the child stays quiet', async () => {
    await settings({ answer_wait_ms: 200 });
    const client = await connect(await childSession());
    await client.next((m) => m.type === 'retrieve_tier_used');
    client.ws.send(pcm16k(2000, 30)); // background noise well under the speech threshold
    await client.next((m) => m.type === 'lesson_step' && m.index === 1, { timeoutMs: 15_000 });
    assert.equal(client.texts.filter((m) => m.type === 'transcription').length, 0);
    client.ws.close(1000);
    await client.closed;
  });

  test('paces tutor audio in real time and timestamps every chunk', async () => {
    await settings({ pace: 'realtime', timestamp_chunks: true, chunk_ms: 20 });
    const client = await connect(await childSession());
    await client.next((m) => m.type === 'turn_complete', { timeoutMs: 20_000 });
    client.ws.close(1000);
    await client.closed;
    const { json } = await control(svc.url, 'GET', '/voice');
    const chunks = json.sessions.at(-1).tutor_chunks.filter((c) => c.utterance === 1);
    assert.ok(chunks.length > 20);
    assert.ok(chunks.every((c) => c.bytes <= 960));
    // Chunk n is never sent before start + n × 20 ms (timers may be late, never early beyond a tick).
    const span = chunks.at(-1).sent_at - chunks[0].sent_at;
    assert.ok(span >= (chunks.length - 1) * 20 - 2, `span ${span} ms for ${chunks.length} chunks`);
  });

  test('control can inject messages, close sessions with a code, and foreign pages are refused', async () => {
    const client = await connect(await childSession());
    await client.next((m) => m.type === 'session_ready');
    const sent = await control(svc.url, 'POST', '/voice/send', { message: { type: 'error', detail: 'idle_timeout' } });
    assert.equal(sent.json.delivered, 1);
    await client.next((m) => m.type === 'error' && m.detail === 'idle_timeout');
    await control(svc.url, 'POST', '/voice/close', { code: 4000, reason: 'fin' });
    assert.deepEqual(await client.closed, { code: 4000, reason: 'fin' });

    const foreign = openSocket(wsUrl, { headers: { Origin: 'https://malo.example' } });
    await assert.rejects(foreign.opened, /403/);
    const app = openSocket(wsUrl, { headers: { Origin: 'korvik://localhost' } });
    await app.opened;
    app.ws.close();
  });

  test('injected faults: a killed service, a hung one, no "session_ready", a refused auth, a flood', async () => {
    const fault = (body) => control(svc.url, 'POST', '/voice/fault', body);
    const running = async () => {
      const client = await connect(await childSession());
      await client.next((m) => m.type === 'session_ready');
      return client;
    };
    const cases = [
      [
        'kill: open links are cut without a close frame and new ones are refused until cleared',
        async () => {
          const client = await running();
          assert.equal((await fault({ mode: 'kill' })).json.affected, 1);
          assert.equal((await client.closed).code, 1006);
          await assert.rejects(openSocket(wsUrl).opened);
          await fault({ mode: null });
          (await running()).ws.close();
        },
      ],
      [
        'stop_sending: the service keeps reading and sends nothing more',
        async () => {
          const client = await running();
          await fault({ mode: 'stop_sending' });
          const before = client.texts.length + client.binaries.length;
          client.ws.send(SPOKEN_ANSWER);
          await new Promise((r) => setTimeout(r, 300));
          assert.equal(client.texts.length + client.binaries.length, before);
          const { json } = await control(svc.url, 'GET', '/voice');
          assert.ok(json.sessions.at(-1).audio.frames >= 1);
          client.ws.close();
        },
      ],
      [
        'stop_reading: what the client sends stays unread',
        async () => {
          const client = await running();
          const framesBefore = (await control(svc.url, 'GET', '/voice')).json.sessions.at(-1).audio.frames;
          await fault({ mode: 'stop_reading' });
          for (let i = 0; i < 200; i += 1) client.ws.send(Buffer.alloc(64 * 1024));
          await new Promise((r) => setTimeout(r, 300));
          assert.ok(client.ws.bufferedAmount > 0, 'nothing backed up on the client');
          const { json } = await control(svc.url, 'GET', '/voice');
          assert.ok(json.sessions.at(-1).audio.frames < framesBefore + 200);
          client.ws.terminate();
        },
      ],
      [
        'no_session_ready: auth is taken, nothing is sent, media is still recorded',
        async () => {
          await fault({ mode: 'no_session_ready' });
          const client = await connect(await childSession());
          client.ws.send(pcm16k(20, 100));
          client.sendJson({ type: 'video_frame', data: JPEG });
          await new Promise((r) => setTimeout(r, 300));
          assert.deepEqual(client.texts, []);
          const { json } = await control(svc.url, 'GET', '/voice');
          assert.equal(json.sessions.at(-1).audio.frames, 1);
          assert.equal(json.sessions.at(-1).video_frames.count, 1);
          client.ws.close();
        },
      ],
      [
        'reject_auth: a valid auth is closed with 4003',
        async () => {
          await fault({ mode: 'reject_auth' });
          const client = await connect(await childSession());
          assert.equal((await client.closed).code, 4003);
        },
      ],
      [
        'flood: seconds of audio and transcriptions leave at once',
        async () => {
          const client = await running();
          const { json } = await fault({ mode: 'flood', audio_seconds: 3, transcriptions: 500 });
          assert.equal(json.audio_bytes, 3 * 48_000);
          await client.next((m) => m.type === 'transcription' && m.text === 'Inundación 500');
          client.ws.close();
        },
      ],
    ];
    for (const [name, run] of cases) {
      await control(svc.url, 'POST', '/reset');
      await settings({ pace: 'fast', frame_timeout_ms: 0 });
      await runRow(name, run);
    }
    assert.equal((await fault({ mode: 'sideways' })).status, 400);
  });
});
