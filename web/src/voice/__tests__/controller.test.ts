import { describe, expect, it } from 'vitest';
import {
  PLAYBACK_GUARD_MS,
  PLAYBACK_START_DEADLINE_MS,
  SEND_BUFFER_LIMIT_BYTES,
  SERVICE_SILENCE_DEADLINE_MS,
  SESSION_READY_DEADLINE_MS,
  VoiceSessionController,
} from '../controller';
import { voiceLinkUrl } from '../link';
import { inGesture, makeHarness, pcm } from './fakes';

const params = { apiBaseUrl: 'https://api.korvik.test', childId: 'niño-1', sessionToken: 'tok-123' };

function started() {
  const h = makeHarness();
  const controller = new VoiceSessionController(h.deps);
  const states: string[] = [];
  controller.subscribe((s) => states.push(s.status));
  controller.setParams(params);
  return { ...h, controller, states, socket: h.lastSocket() };
}

function listening() {
  const t = started();
  t.socket.open();
  t.socket.text({ type: 'session_ready', session_id: 'ses-1' });
  return t;
}

describe('opening and authentication', () => {
  it('derives the link address from the REST base URL', () => {
    expect(voiceLinkUrl('https://api.korvik.app')).toBe('wss://api.korvik.app/api/v1/voice');
    expect(voiceLinkUrl('http://127.0.0.1:8787')).toBe('ws://127.0.0.1:8787/api/v1/voice');
  });

  it('connects, sends "auth" first thing on open and listens after session_ready', () => {
    const t = started();
    expect(t.socket.url).toBe('wss://api.korvik.test/api/v1/voice');
    expect(t.socket.binaryType).toBe('arraybuffer');
    expect(t.controller.getState()).toMatchObject({ status: 'connecting', errorDetail: null, lessonStep: null });
    t.socket.open();
    expect(t.socket.sent).toEqual(['{"type":"auth","child_id":"niño-1","token":"tok-123"}']);
    t.socket.text({ type: 'session_ready', session_id: 'ses-1' });
    expect(t.controller.getState()).toMatchObject({ status: 'listening', sessionId: 'ses-1' });
  });

  it('a failed auth send ends in error "auth_send_failed"', () => {
    const t = started();
    t.socket.failSends = true;
    t.socket.open();
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'auth_send_failed' });
  });

  it('an address the browser refuses is a link error, not a crash', () => {
    const h = makeHarness();
    const controller = new VoiceSessionController({
      ...h.deps,
      createSocket: () => {
        throw new SyntaxError('bad url');
      },
    });
    controller.setParams({ ...params, apiBaseUrl: 'ftp://x' });
    expect(controller.getState().status).toBe('error');
  });

  it('a link error event sets status error', () => {
    const t = listening();
    t.socket.failed();
    expect(t.controller.getState().status).toBe('error');
  });

  it('"error" idle_timeout ends normally and closes the link with 1000', () => {
    const t = listening();
    t.socket.text({ type: 'error', detail: 'idle_timeout' });
    expect(t.controller.getState().status).toBe('ended');
    expect(t.socket.closeCodes).toEqual([1000]);
    t.socket.closed(1000);
    expect(t.controller.getState().status).toBe('ended');
  });

  it('close 1001 leaves the status as it was', () => {
    const t = started();
    t.socket.open();
    t.socket.closed(1001);
    expect(t.controller.getState().status).toBe('connecting');
  });

  it('hangUp closes the link with 1000 and the close ends the session', () => {
    const t = listening();
    t.controller.hangUp();
    expect(t.socket.closeCodes).toEqual([1000]);
    t.socket.closed(1000);
    expect(t.controller.getState().status).toBe('ended');
  });
});

describe('tearing down', () => {
  it('new parameters close the old link and output and ignore its late events', () => {
    const t = listening();
    t.socket.text({ type: 'evaluation_start', total: 2 });
    t.socket.text({ type: 'transcription', text: 'Hola' });
    t.controller.setParams({ ...params, sessionToken: 'tok-456' });
    expect(t.socket.closeCodes).toEqual([1000]);
    expect(t.outputs[0]!.closed).toBe(true);
    const second = t.lastSocket();
    expect(second).not.toBe(t.socket);
    expect(t.controller.getState()).toMatchObject({
      status: 'connecting',
      directorStage: { stage: 'idle' },
      transcript: [{ role: 'child', text: 'Hola' }],
      sessionId: 'ses-1',
    });
    t.socket.closed(4003);
    t.socket.text({ type: 'session_ready' });
    t.socket.failed();
    expect(t.controller.getState().status).toBe('connecting');
    second.open();
    expect(second.sentJson()).toEqual([{ type: 'auth', child_id: 'niño-1', token: 'tok-456' }]);
  });

  it('equal parameters in a new object do not reconnect', () => {
    const t = listening();
    t.controller.setParams({ ...params });
    expect(t.sockets).toHaveLength(1);
  });

  it('removed parameters give idle, which a late close does not change; no auth after teardown', () => {
    const t = started();
    t.controller.setParams(null);
    expect(t.controller.getState().status).toBe('idle');
    t.socket.open();
    expect(t.socket.sent).toEqual([]);
    t.socket.closed(1006);
    expect(t.controller.getState().status).toBe('idle');
  });
});

describe('sending', () => {
  it('drops microphone frames before session_ready, while muted and inside the playback guard', () => {
    const t = started();
    t.controller.sendAudioFrame(pcm(1));
    t.socket.open();
    t.controller.sendAudioFrame(pcm(1));
    t.controller.sendVideoFrame('/9j/AAA=');
    t.socket.text({ type: 'session_ready' });
    t.controller.sendAudioFrame(pcm(2));
    t.controller.setMuted(true);
    t.controller.sendAudioFrame(pcm(3));
    expect(t.controller.getState().muted).toBe(true);
    t.controller.setMuted(false);
    t.socket.binary(pcm(100, 200));
    t.advance(PLAYBACK_GUARD_MS - 1);
    t.controller.sendAudioFrame(pcm(4));
    t.advance(1);
    t.controller.sendAudioFrame(pcm(5));
    expect(t.socket.sentBinary().map((b) => new Uint8Array(b as Uint8Array)[0])).toEqual([2, 5]);
  });

  it('the guard counts from each chunk arrival, so a steady tutor stream blocks the microphone', () => {
    const t = listening();
    for (let i = 0; i < 5; i++) {
      t.socket.binary(pcm(1, 2, 3));
      t.advance(300);
      t.controller.sendAudioFrame(pcm(9));
    }
    expect(t.socket.sentBinary()).toHaveLength(0);
    t.advance(100);
    t.controller.sendAudioFrame(pcm(9));
    expect(t.socket.sentBinary()).toHaveLength(1);
  });

  it('sends snapshots even while muted, and the lesson answers', () => {
    const t = listening();
    t.controller.setMuted(true);
    t.controller.sendVideoFrame('/9j/AAA=');
    t.controller.sendEnrichmentDone();
    t.controller.sendEvaluationAnswer(2, 1);
    expect(t.socket.sent.slice(1)).toEqual([
      '{"type":"video_frame","data":"/9j/AAA="}',
      '{"type":"enrichment_done"}',
      '{"type":"evaluation_answer","index":2,"choice":1}',
    ]);
  });

  it('sends nothing once the link has closed, and swallows send failures', () => {
    const t = listening();
    t.socket.failSends = true;
    expect(() => t.controller.sendVideoFrame('x')).not.toThrow();
    t.socket.failSends = false;
    t.socket.closed(1000);
    t.controller.sendEvaluationAnswer(0, 0);
    t.controller.sendAudioFrame(pcm(1));
    expect(t.socket.sent).toHaveLength(1);
  });
});

describe('tutor audio playback', () => {
  it('holds the first chunks until 80 ms are queued, then plays every chunk back to back', () => {
    const t = listening();
    const out = t.outputs[0]!;
    out.currentTime = 5;
    t.socket.binary(pcm(...new Array(720).fill(0))); // 30 ms: held
    t.socket.binary(pcm(...new Array(720).fill(0))); // 60 ms: held
    expect(out.scheduled).toHaveLength(0);
    expect(t.controller.getState().isSpeaking).toBe(true);
    out.currentTime = 5.06;
    t.socket.binary(pcm(...new Array(720).fill(0))); // 90 ms queued: all three start now
    out.currentTime = 5.1;
    t.socket.binary(pcm(...new Array(2400).fill(0))); // appended where the queue ends
    const starts = out.scheduled.map((c) => c.start);
    expect(starts[0]).toBe(5.06);
    for (let i = 1; i < 4; i++) expect(starts[i]).toBeCloseTo(starts[i - 1]! + out.scheduled[i - 1]!.duration, 12);
  });

  it('after the queue ran dry a short last chunk waits 80 ms at most, then starts', () => {
    const t = listening();
    const out = t.outputs[0]!;
    out.currentTime = 10;
    t.socket.binary(pcm(0, 0));
    t.advance(79);
    expect(out.scheduled).toHaveLength(0);
    out.currentTime = 10.08;
    t.advance(1);
    expect(out.scheduled.map((c) => c.start)).toEqual([10.08]);
  });

  it('decodes little-endian samples divided by 32768 and asks a suspended output to resume', () => {
    const t = listening();
    const out = t.outputs[0]!;
    out.state = 'suspended';
    t.socket.binary(pcm(32767, -32768, 16384, 0));
    expect(out.resumeCalls).toBe(1);
    t.advance(80);
    expect([...out.scheduled[0]!.samples]).toEqual([32767 / 32768, -1, 0.5, 0]);
    expect(out.scheduled[0]!.duration).toBeCloseTo(4 / 24000, 12);
  });

  it('a torn-down session never starts what it held', () => {
    const t = listening();
    t.socket.binary(pcm(1, 2));
    t.controller.setParams(null);
    t.advance(200);
    expect(t.outputs[0]!.scheduled).toHaveLength(0);
  });

  it('an empty chunk plays nothing but still counts as the tutor speaking', () => {
    const t = listening();
    t.socket.binary(new Uint8Array(0));
    expect(t.outputs[0]!.scheduled).toHaveLength(0);
    expect(t.controller.getState().isSpeaking).toBe(true);
    t.socket.text({ type: 'turn_complete', text: 'Listo' });
    expect(t.controller.getState().isSpeaking).toBe(false);
  });

  it('keeps the lesson going without an audio output', () => {
    const h = makeHarness();
    const controller = new VoiceSessionController({ ...h.deps, createAudioOutput: () => null });
    controller.setParams(params);
    h.lastSocket().open();
    h.lastSocket().binary(pcm(1, 2));
    expect(controller.getState().isSpeaking).toBe(true);
  });
});

describe('an audio output that only a gesture can start', () => {
  const flush = () => new Promise((r) => setTimeout(r, 0));

  function gated() {
    const h = makeHarness({ autoplayNeedsGesture: true });
    const controller = new VoiceSessionController(h.deps);
    return { ...h, controller };
  }

  it('made and resumed inside the tap, it is the one the session plays on, and it runs', async () => {
    const t = gated();
    inGesture(() => t.controller.prepareAudio());
    expect(t.outputs).toHaveLength(1);
    t.controller.setParams(params);
    t.lastSocket().open();
    t.lastSocket().binary(pcm(1, 2, 3));
    await flush();
    expect(t.outputs).toHaveLength(1);
    expect(t.outputs[0]!.state).toBe('running');
    t.advance(PLAYBACK_START_DEADLINE_MS);
    expect(t.outputs[0]!.scheduled).toHaveLength(1);
    expect(t.controller.getState().audioBlocked).toBe(false);
  });

  it('made after the tap, it stays suspended whatever resume() is asked: the child is told, and a tap on the notice starts it', async () => {
    const t = gated();
    t.controller.setParams(params);
    t.lastSocket().open();
    t.lastSocket().text({ type: 'session_ready' });
    t.lastSocket().binary(pcm(1, 2, 3));
    const out = t.outputs[0]!;
    expect(out.resumeCalls).toBeGreaterThanOrEqual(1);
    t.advance(PLAYBACK_START_DEADLINE_MS - 1);
    expect(t.controller.getState().audioBlocked).toBe(false);
    t.advance(1);
    expect(out.state).toBe('suspended');
    expect(t.controller.getState().audioBlocked).toBe(true);
    inGesture(() => t.controller.retryAudio());
    await flush();
    expect(out.state).toBe('running');
    expect(t.controller.getState().audioBlocked).toBe(false);
  });

  it('a prepared output nobody adopted is closed when the start fails or the screen goes', () => {
    const t = gated();
    t.controller.prepareAudio();
    t.controller.prepareAudio();
    expect(t.outputs).toHaveLength(1);
    t.controller.setParams(params);
    t.controller.setParams(null);
    t.controller.prepareAudio();
    t.controller.dispose();
    expect(t.outputs.map((o) => o.closed)).toEqual([true, true]);
  });

  it('an output that runs late, before the deadline, raises no notice; a new session starts without one', () => {
    const t = listening();
    const out = t.outputs[0]!;
    out.state = 'suspended';
    t.socket.binary(pcm(1));
    out.state = 'running';
    t.advance(PLAYBACK_START_DEADLINE_MS);
    expect(t.controller.getState().audioBlocked).toBe(false);
    out.state = 'suspended';
    t.socket.binary(pcm(1));
    t.advance(PLAYBACK_START_DEADLINE_MS);
    expect(t.controller.getState().audioBlocked).toBe(true);
    t.controller.setParams({ ...params, sessionToken: 'otro' });
    expect(t.controller.getState().audioBlocked).toBe(false);
  });
});

describe('bounds of the voice link', () => {
  it('a service that never sends session_ready gets no media and ends the lesson in error at 20 s', () => {
    const t = started();
    t.socket.open();
    t.controller.sendAudioFrame(pcm(1, 2));
    t.controller.sendVideoFrame('/9j/AAA=');
    t.advance(SESSION_READY_DEADLINE_MS - 1);
    expect(t.controller.getState().status).toBe('connecting');
    t.advance(1);
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'session_ready_timeout' });
    expect(t.socket.sentJson()).toEqual([{ type: 'auth', child_id: 'niño-1', token: 'tok-123' }]);
    expect(t.socket.sentBinary()).toHaveLength(0);
    expect(t.socket.closeCodes).toEqual([1000]);
    // The close that follows keeps the error.
    t.socket.closed(1000);
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'session_ready_timeout' });
  });

  it('a service silent for 60 s ends the lesson; every message restarts the wait', () => {
    const t = listening();
    t.advance(SERVICE_SILENCE_DEADLINE_MS - 1);
    t.socket.binary(pcm(1));
    t.advance(SERVICE_SILENCE_DEADLINE_MS - 1);
    t.socket.text({ type: 'turn_complete', text: 'Hola' });
    t.advance(SERVICE_SILENCE_DEADLINE_MS - 1);
    expect(t.controller.getState().status).toBe('listening');
    t.advance(1);
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'service_silent' });
  });

  it('a session takes the deadlines it opens with: shortened ones end it as the real ones would', () => {
    const h = makeHarness();
    const deadlines = { sessionReadyMs: 2000, serviceSilenceMs: 3000 };
    const controller = new VoiceSessionController({ ...h.deps, deadlines: () => deadlines });
    controller.setParams(params);
    h.lastSocket().open();
    h.advance(1999);
    expect(controller.getState().status).toBe('connecting');
    h.advance(1);
    expect(controller.getState()).toMatchObject({ status: 'error', errorDetail: 'session_ready_timeout' });
    controller.setParams({ ...params, sessionToken: 'otro' });
    const socket = h.lastSocket();
    socket.open();
    socket.text({ type: 'session_ready', session_id: 'ses-2' });
    h.advance(2999);
    expect(controller.getState().status).toBe('listening');
    h.advance(1);
    expect(controller.getState()).toMatchObject({ status: 'error', errorDetail: 'service_silent' });
  });

  it('while an enrichment waits for the child the silence is expected; after enrichment_done the wait counts again', () => {
    const t = listening();
    t.socket.text({
      type: 'enrichment',
      kind: 'video',
      asset_id: 'v1',
      title: 'V',
      url: 'https://x/v.mp4',
      step_index: 0,
    });
    t.advance(3 * SERVICE_SILENCE_DEADLINE_MS);
    expect(t.controller.getState().status).toBe('listening');
    t.controller.sendEnrichmentDone();
    t.advance(2 * SERVICE_SILENCE_DEADLINE_MS);
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'service_silent' });
  });

  it.each([
    [
      'a quiz question not yet answered',
      [
        { type: 'evaluation_start', total: 1 },
        { type: 'evaluation_question', index: 0, total: 1, q: '¿?', options: ['a', 'b'] },
      ],
    ],
    ['the closing summary', [{ type: 'wrap_up', steps_completed: 6, quiz_score: 3, quiz_total: 3 }]],
  ])('%s: the service may stay silent', (_name, messages) => {
    const t = listening();
    for (const m of messages) t.socket.text(m);
    t.advance(3 * SERVICE_SILENCE_DEADLINE_MS);
    expect(t.controller.getState().status).toBe('listening');
  });

  it('a quiz question with its feedback shown is no longer waiting on the child', () => {
    const t = listening();
    t.socket.text({ type: 'evaluation_start', total: 1 });
    t.socket.text({ type: 'evaluation_question', index: 0, total: 1, q: '¿?', options: ['a', 'b'] });
    t.socket.text({ type: 'evaluation_feedback', index: 0, correct: true, answer_idx: 0, explanation: '' });
    t.advance(SERVICE_SILENCE_DEADLINE_MS);
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'service_silent' });
  });

  it('no deadline fires after the session ended or was torn down', () => {
    const ended = listening();
    ended.socket.closed(1000);
    ended.advance(2 * SERVICE_SILENCE_DEADLINE_MS);
    expect(ended.controller.getState().status).toBe('ended');
    const gone = started();
    gone.controller.setParams(null);
    gone.advance(2 * SESSION_READY_DEADLINE_MS);
    expect(gone.controller.getState().status).toBe('idle');
  });

  it('media is dropped while the socket holds more than 128 KiB; answers still go', () => {
    const t = listening();
    t.socket.bufferedAmount = SEND_BUFFER_LIMIT_BYTES + 1;
    t.controller.sendAudioFrame(pcm(1));
    t.controller.sendVideoFrame('/9j/AAA=');
    t.controller.sendEvaluationAnswer(0, 1);
    t.socket.bufferedAmount = SEND_BUFFER_LIMIT_BYTES;
    t.controller.sendAudioFrame(pcm(2));
    expect(t.socket.sentBinary()).toHaveLength(1);
    expect(t.socket.sentJson().map((m) => (m as { type: string }).type)).toEqual(['auth', 'evaluation_answer']);
  });

  it('an "error" from the service is not turned into a normal end by the close that follows', () => {
    const t = listening();
    t.socket.text({ type: 'error', detail: 'internal' });
    t.socket.closed(1000);
    expect(t.controller.getState()).toMatchObject({ status: 'error', errorDetail: 'internal' });
  });
});

describe('knowledge tiers', () => {
  it('shows the tiers for 1500 ms after the latest report', () => {
    const t = listening();
    t.socket.text({ type: 'retrieve_tier_used', tiers: ['public'] });
    expect(t.controller.getState().activeTiers).toEqual(['public']);
    t.advance(1000);
    t.socket.text({ type: 'retrieve_tier_used', tiers: ['school'] });
    t.advance(1000);
    expect(t.controller.getState().activeTiers).toEqual(['school']);
    t.advance(500);
    expect(t.controller.getState().activeTiers).toEqual([]);
  });
});
