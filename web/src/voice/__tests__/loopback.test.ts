// @vitest-environment node
// The controller against a real WebSocket server on loopback. The client is undici's WebSocket (the one jsdom
// wraps); jsdom's own wrapper cannot dispatch undici's events inside Vitest, hence the node environment.
import { WebSocket } from 'undici';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserVoiceDeps, VoiceSessionController } from '../controller';
import type { VoiceSocket } from '../link';
import type { VoiceSessionState } from '../types';
import { FakeAudioOutput, pcm } from './fakes';
import { type LoopbackPeer, startLoopbackServer } from './loopbackServer';

// The shared test setup clears the bridge object from `window` after each test; give it one here.
(globalThis as { window?: unknown }).window ??= globalThis;

let stopServer: (() => Promise<void>) | null = null;
afterEach(async () => {
  await stopServer?.();
  stopServer = null;
});

function waitFor(controller: VoiceSessionController, test: (s: VoiceSessionState) => boolean) {
  return new Promise<VoiceSessionState>((resolve) => {
    if (test(controller.getState())) return resolve(controller.getState());
    const off = controller.subscribe((s) => {
      if (test(s)) {
        off();
        resolve(s);
      }
    });
  });
}

describe('voice link over a real WebSocket', () => {
  it('authenticates, plays audio, sends microphone bytes and maps the close code', async () => {
    let peerReady!: (p: LoopbackPeer) => void;
    const peerPromise = new Promise<LoopbackPeer>((r) => (peerReady = r));
    const server = await startLoopbackServer(peerReady);
    stopServer = server.stop;
    const output = new FakeAudioOutput();
    let clock = 0;
    const controller = new VoiceSessionController({
      ...browserVoiceDeps,
      createSocket: (url) => new WebSocket(url) as unknown as VoiceSocket,
      createAudioOutput: () => output,
      monotonicNow: () => clock,
    });
    controller.setParams({ apiBaseUrl: server.baseUrl, childId: 'c-1', sessionToken: 's-1' });

    const peer = await peerPromise;
    expect(peer.path).toBe('/api/v1/voice');
    const auth = await peer.nextFrame();
    expect(auth.opcode).toBe(1);
    expect(JSON.parse(auth.payload.toString())).toEqual({ type: 'auth', child_id: 'c-1', token: 's-1' });

    peer.sendText(JSON.stringify({ type: 'session_ready', session_id: 'ses-9' }));
    await waitFor(controller, (s) => s.status === 'listening');
    peer.sendBinary(pcm(16384, -16384));
    await waitFor(controller, (s) => s.isSpeaking);
    // A lone short chunk leaves the jitter buffer when its hold ends.
    await vi.waitFor(() => expect(output.scheduled).toHaveLength(1));
    expect([...output.scheduled[0]!.samples]).toEqual([0.5, -0.5]);

    clock += 400;
    controller.sendAudioFrame(pcm(1, -1));
    const audio = await peer.nextFrame((f) => f.opcode === 2);
    expect([...audio.payload]).toEqual([1, 0, 0xff, 0xff]);

    peer.close(4003);
    const ended = await waitFor(controller, (s) => s.status === 'error');
    expect(ended).toMatchObject({ errorDetail: 'auth_invalid', isSpeaking: false, sessionId: 'ses-9' });
    controller.dispose();
  });
});
