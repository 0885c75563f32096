// Test doubles for the voice controller's seams: a scripted socket, an audio output on a settable clock and
// manual clocks/timers.
import type { VoiceDeps } from '../controller';
import type { VoiceSocket } from '../link';
import type { AudioBufferLike, AudioOutput, BufferSourceLike } from '../playback';

export class FakeSocket implements VoiceSocket {
  readyState = 0;
  bufferedAmount = 0;
  binaryType = 'blob';
  onopen: VoiceSocket['onopen'] = null;
  onmessage: VoiceSocket['onmessage'] = null;
  onclose: VoiceSocket['onclose'] = null;
  onerror: VoiceSocket['onerror'] = null;
  sent: (string | ArrayBuffer | ArrayBufferView)[] = [];
  closeCodes: (number | undefined)[] = [];
  failSends = false;

  constructor(readonly url: string) {}

  send(data: string | ArrayBuffer | ArrayBufferView): void {
    if (this.failSends) throw new Error('InvalidStateError');
    this.sent.push(data);
  }
  close(code?: number): void {
    this.closeCodes.push(code);
    this.readyState = 2;
  }
  // Server side of the script.
  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }
  text(message: unknown): void {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }
  binary(bytes: Uint8Array): void {
    this.onmessage?.({ data: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) });
  }
  closed(code: number): void {
    this.readyState = 3;
    this.onclose?.({ code });
  }
  failed(): void {
    this.onerror?.({});
  }
  sentJson(): unknown[] {
    return this.sent.filter((d): d is string => typeof d === 'string').map((d) => JSON.parse(d));
  }
  sentBinary(): (ArrayBuffer | ArrayBufferView)[] {
    return this.sent.filter((d) => typeof d !== 'string') as (ArrayBuffer | ArrayBufferView)[];
  }
}

export interface Scheduled {
  start: number;
  duration: number;
  samples: Float32Array;
}

export class FakeAudioOutput implements AudioOutput {
  currentTime = 0;
  state = 'running';
  destination = {};
  scheduled: Scheduled[] = [];
  resumeCalls = 0;
  closed = false;

  /** While true, a user gesture is being handled (see `needsGesture`). */
  static inGesture = false;
  /**
   * Models the webview's autoplay rule: the output starts suspended, and resume() starts it only while a user
   * gesture is handled; outside one the promise never settles, as the webview's does.
   */
  needsGesture = false;

  resume(): Promise<void> {
    this.resumeCalls++;
    if (this.needsGesture) {
      if (!FakeAudioOutput.inGesture) return new Promise(() => {});
      this.state = 'running';
      return Promise.resolve();
    }
    return Promise.reject(new Error('no audio device'));
  }
  close(): Promise<void> {
    this.closed = true;
    return Promise.resolve();
  }
  createBuffer(_channels: number, length: number, sampleRate: number): AudioBufferLike {
    if (length === 0) throw new Error('NotSupportedError');
    const data = new Float32Array(length);
    return { duration: length / sampleRate, getChannelData: () => data };
  }
  createBufferSource(): BufferSourceLike {
    const source: BufferSourceLike = {
      buffer: null,
      connect: () => undefined,
      start: (when: number) => {
        const buffer = source.buffer!;
        this.scheduled.push({ start: when, duration: buffer.duration, samples: buffer.getChannelData(0) });
      },
    };
    return source;
  }
}

/** Runs `fn` as the handler of a user gesture (a tap). */
export function inGesture<T>(fn: () => T): T {
  FakeAudioOutput.inGesture = true;
  try {
    return fn();
  } finally {
    FakeAudioOutput.inGesture = false;
  }
}

export function makeHarness({ autoplayNeedsGesture = false } = {}) {
  const sockets: FakeSocket[] = [];
  const outputs: FakeAudioOutput[] = [];
  const clock = { monotonic: 10_000, wall: 1_700_000_000_000 };
  const timers = new Map<number, { fn: () => void; at: number }>();
  let nextTimer = 1;
  const deps: VoiceDeps = {
    createSocket: (url) => {
      const socket = new FakeSocket(url);
      sockets.push(socket);
      return socket;
    },
    createAudioOutput: () => {
      const output = new FakeAudioOutput();
      if (autoplayNeedsGesture) {
        output.needsGesture = true;
        output.state = 'suspended';
      }
      outputs.push(output);
      return output;
    },
    monotonicNow: () => clock.monotonic,
    wallNow: () => clock.wall,
    setTimer: (fn, ms) => {
      const id = nextTimer++;
      timers.set(id, { fn, at: clock.monotonic + ms });
      return id;
    },
    clearTimer: (id) => void timers.delete(id as number),
  };
  const advance = (ms: number) => {
    clock.monotonic += ms;
    clock.wall += ms;
    for (const [id, timer] of [...timers]) {
      if (timer.at <= clock.monotonic) {
        timers.delete(id);
        timer.fn();
      }
    }
  };
  return { deps, sockets, outputs, clock, advance, lastSocket: () => sockets[sockets.length - 1]! };
}

export function pcm(...samples: number[]): Uint8Array {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  samples.forEach((s, i) => view.setInt16(i * 2, s, true));
  return bytes;
}
