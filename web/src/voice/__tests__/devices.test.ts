import { describe, expect, it, vi } from 'vitest';
import { CAMERA_CONSTRAINTS, CameraCapture, type CameraDeps, type SnapshotSurface } from '../camera';
import { MIC_STALL_MS, MicBridge, type MicClock, type MicHost } from '../micBridge';
import { samplesToBytes } from '../pcm';

function fakeHost(failures: { listen?: unknown; start?: unknown; stop?: unknown } = {}) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const calls: string[] = [];
  let gate: Promise<void> = Promise.resolve();
  const host: MicHost = {
    invoke: async (command) => {
      calls.push(command);
      if (command === 'start_mic_capture' && failures.start) throw failures.start;
      if (command === 'stop_mic_capture' && failures.stop) throw failures.stop;
      return null;
    },
    listen: async (event, handler) => {
      await gate;
      if (failures.listen) throw failures.listen;
      calls.push(`listen ${event}`);
      handlers.set(event, handler);
      return () => {
        calls.push(`unlisten ${event}`);
        handlers.delete(event);
      };
    },
  };
  return {
    host,
    calls,
    emit: (payload: unknown) => handlers.get('mic:frame')?.(payload),
    subscribed: () => handlers.has('mic:frame'),
    hold: () => {
      let release!: () => void;
      gate = new Promise((r) => (release = r));
      return release;
    },
  };
}

describe('samples to bytes', () => {
  it('writes signed 16-bit little-endian values, a missing sample as 0', () => {
    // eslint-disable-next-line no-sparse-arrays
    expect([...samplesToBytes([1, -2, 32767, -32768, , 'x', 256])]).toEqual([
      1, 0, 0xfe, 0xff, 0xff, 0x7f, 0x00, 0x80, 0, 0, 0, 0, 0, 1,
    ]);
  });
});

describe('microphone bridge', () => {
  it('subscribes, starts the capture and forwards each frame as bytes to the latest sink', async () => {
    const h = fakeHost();
    const first = vi.fn();
    const latest = vi.fn();
    const changes = vi.fn();
    const bridge = new MicBridge(first, changes, h.host);
    await bridge.start();
    expect(h.calls).toEqual(['listen mic:frame', 'start_mic_capture']);
    expect(bridge.getSnapshot()).toEqual({ status: 'capturing', errorMsg: null });
    bridge.setSink(latest);
    h.emit({ samples: [0, -12, 345], sample_rate: 16000 });
    h.emit({ samples: 'nada' });
    expect(first).not.toHaveBeenCalled();
    expect([...latest.mock.calls[0]![0]]).toEqual([0, 0, 0xf4, 0xff, 0x59, 0x01]);
    expect(latest).toHaveBeenCalledTimes(1);
    expect(bridge.frameCount).toBe(2);
    await bridge.stop();
    expect(h.calls.slice(2)).toEqual(['unlisten mic:frame', 'stop_mic_capture']);
    expect(bridge.getSnapshot().status).toBe('idle');
  });

  it.each([
    ['the host refuses the capture', { start: 'No se encontró micrófono.' }, 'No se encontró micrófono.'],
    ['the subscription fails', { listen: new Error('sin puente') }, 'sin puente'],
  ])('when %s: status error with the text, no subscription left', async (_name, failures, text) => {
    const h = fakeHost(failures);
    const bridge = new MicBridge(() => {}, undefined, h.host);
    await expect(bridge.start()).resolves.toBeUndefined();
    expect(bridge.getSnapshot()).toEqual({ status: 'error', errorMsg: text });
    expect(h.subscribed()).toBe(false);
  });

  it('a stop failure is only logged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const h = fakeHost({ stop: 'falló' });
    const bridge = new MicBridge(() => {}, undefined, h.host);
    await bridge.start();
    await expect(bridge.stop()).resolves.toBeUndefined();
    expect(bridge.getSnapshot().status).toBe('idle');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('a start the host answers after the page gave up stops the capture it began', async () => {
    const calls: string[] = [];
    let answerStart!: () => void;
    const host: MicHost = {
      invoke: (command) => {
        calls.push(command);
        return command === 'start_mic_capture'
          ? new Promise<null>((r) => (answerStart = () => r(null)))
          : Promise.resolve(null);
      },
      listen: async () => () => calls.push('unlisten'),
    };
    const bridge = new MicBridge(() => {}, undefined, host);
    const starting = bridge.start();
    await vi.waitFor(() => expect(calls).toContain('start_mic_capture'));
    await bridge.stop();
    answerStart();
    await starting;
    expect(calls).toEqual(['start_mic_capture', 'unlisten', 'stop_mic_capture', 'stop_mic_capture']);
    // A start superseded by a newer start keeps the capture running.
    calls.length = 0;
    const first = bridge.start();
    await vi.waitFor(() => expect(calls).toContain('start_mic_capture'));
    const release = answerStart;
    const second = bridge.start();
    release();
    await first;
    await vi.waitFor(() => expect(calls.filter((c) => c === 'start_mic_capture')).toHaveLength(2));
    answerStart();
    await second;
    expect(calls).not.toContain('stop_mic_capture');
  });

  it('a capture that delivers nothing for 3 s is reported stalled until a frame arrives', async () => {
    const h = fakeHost();
    let now = 0;
    const ticks: (() => void)[] = [];
    const clock: MicClock = {
      now: () => now,
      setInterval: (fn) => ticks.push(fn),
      clearInterval: () => ticks.splice(0),
    };
    const advance = (ms: number) => {
      now += ms;
      ticks.forEach((t) => t());
    };
    const bridge = new MicBridge(() => {}, undefined, h.host, clock);
    await bridge.start();
    advance(MIC_STALL_MS - 1);
    expect(bridge.getSnapshot().stalled).toBeFalsy();
    advance(1);
    expect(bridge.getSnapshot()).toMatchObject({ status: 'capturing', stalled: true });
    h.emit({ samples: [1, 2] });
    expect(bridge.getSnapshot().stalled).toBe(false);
    advance(MIC_STALL_MS);
    expect(bridge.getSnapshot().stalled).toBe(true);
    await bridge.stop();
    expect(bridge.getSnapshot().stalled).toBeFalsy();
    expect(ticks).toHaveLength(0);
  });

  it('a subscription that lands after a stop or discard is removed at once', async () => {
    const h = fakeHost();
    const bridge = new MicBridge(() => {}, undefined, h.host);
    const release = h.hold();
    const starting = bridge.start();
    bridge.dispose();
    release();
    await starting;
    expect(h.subscribed()).toBe(false);
    expect(h.calls).toEqual(['stop_mic_capture', 'listen mic:frame', 'unlisten mic:frame']);
  });
});

function fakeCamera(opts: { fail?: unknown; surface?: boolean } = {}) {
  const track = { stop: vi.fn() };
  const stream = { getTracks: () => [track] } as unknown as MediaStream;
  let tick: (() => void) | null = null;
  const snapshots: string[] = [];
  const surface: SnapshotSurface = {
    snapshot: (_video, quality) => {
      snapshots.push(String(quality));
      return 'data:image/jpeg;base64,/9j/4AAQ';
    },
  };
  const deps: CameraDeps = {
    getUserMedia: vi.fn(async () => {
      if (opts.fail) throw opts.fail;
      return stream;
    }),
    createSurface: () => (opts.surface === false ? null : surface),
    setInterval: (fn, ms) => {
      expect(ms).toBe(500);
      tick = fn;
      return 1;
    },
    clearInterval: () => (tick = null),
  };
  return { deps, track, stream, snapshots, tick: () => tick?.(), ticking: () => tick !== null };
}

describe('camera capture', () => {
  it('asks for the user-facing camera only and sends bare Base64 JPEG snapshots', async () => {
    const cam = fakeCamera();
    const sink = vi.fn();
    const video = { readyState: 1 } as HTMLVideoElement;
    const capture = new CameraCapture(sink, () => video, undefined, cam.deps);
    await capture.start();
    expect(cam.deps.getUserMedia).toHaveBeenCalledWith(CAMERA_CONSTRAINTS);
    expect(CAMERA_CONSTRAINTS).toEqual({
      audio: false,
      video: { width: { ideal: 640 }, height: { ideal: 480 }, facingMode: 'user' },
    });
    expect(capture.getSnapshot()).toEqual({ status: 'active', stream: cam.stream });
    cam.tick();
    expect(sink).not.toHaveBeenCalled(); // no current frame yet
    (video as { readyState: number }).readyState = 4;
    cam.tick();
    expect(sink).toHaveBeenCalledWith('/9j/4AAQ');
    expect(cam.snapshots).toEqual(['0.7']);
    await capture.start();
    expect(cam.deps.getUserMedia).toHaveBeenCalledTimes(1);
    capture.stop();
    expect(cam.track.stop).toHaveBeenCalled();
    expect(cam.ticking()).toBe(false);
    expect(capture.getSnapshot()).toEqual({ status: 'idle', stream: null });
  });

  it.each([
    ['refused by the user', { fail: Object.assign(new Error('x'), { name: 'NotAllowedError' }) }, 'denied'],
    ['no camera', { fail: Object.assign(new Error('x'), { name: 'NotFoundError' }) }, 'error'],
    ['no drawing surface', { surface: false }, 'error'],
  ] as [string, { fail?: unknown; surface?: boolean }, string][])('%s', async (_name, opts, status) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const cam = fakeCamera(opts);
    const capture = new CameraCapture(
      () => {},
      () => null,
      undefined,
      cam.deps,
    );
    await capture.start();
    expect(capture.getSnapshot().status).toBe(status);
    if (opts.surface === false) expect(cam.track.stop).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('a camera granted after stop is released at once', async () => {
    const cam = fakeCamera();
    const capture = new CameraCapture(
      () => {},
      () => null,
      undefined,
      cam.deps,
    );
    const starting = capture.start();
    capture.stop();
    await starting;
    expect(cam.track.stop).toHaveBeenCalled();
    expect(capture.getSnapshot().status).toBe('idle');
    expect(cam.ticking()).toBe(false);
  });
});
