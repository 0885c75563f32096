// Plays the tutor's 24 kHz voice on one audio output context: every chunk is scheduled right where the previous
// one ends; after the queue has run dry a small jitter buffer (./jitter) holds the first chunks back until there
// is enough to play without holes.
import { DEFAULT_JITTER, JitterBuffer, type JitterSettings, type Start } from './jitter';
import { bytesToFloats } from './pcm';

export const TUTOR_SAMPLE_RATE = 24000;

/** The part of the Web Audio API the player uses, so tests can drive it with a fake clock. */
export interface AudioOutput {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: unknown;
  resume(): Promise<void>;
  close(): Promise<void>;
  createBuffer(channels: number, length: number, sampleRate: number): AudioBufferLike;
  createBufferSource(): BufferSourceLike;
}

export interface AudioBufferLike {
  readonly duration: number;
  getChannelData(channel: number): Float32Array;
}

export interface BufferSourceLike {
  buffer: AudioBufferLike | null;
  connect(destination: never): unknown;
  start(when: number): void;
}

export function createBrowserAudioOutput(): AudioOutput | null {
  const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
  if (!Ctor) return null;
  try {
    return new Ctor({ sampleRate: TUTOR_SAMPLE_RATE }) as unknown as AudioOutput;
  } catch {
    // Some engines refuse a fixed rate; a context at the device rate resamples the 24 kHz buffers itself.
    try {
      return new Ctor() as unknown as AudioOutput;
    } catch {
      return null;
    }
  }
}

/** Asks a context that is not running to run; answers whether it runs afterwards (never rejects). */
export async function resumeOutput(output: AudioOutput): Promise<boolean> {
  if (output.state === 'running') return true;
  if (output.state === 'closed') return false;
  try {
    await output.resume();
  } catch {
    // Refused (no device, no permission): the caller decides what the child is told.
  }
  return output.state === 'running';
}

/** The timer the jitter buffer's hold runs on (monotonic milliseconds). */
export interface PlaybackTimers {
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

export class TutorPlayback {
  private readonly jitter: JitterBuffer<AudioBufferLike>;
  private holdTimer: unknown = null;
  private closed = false;

  constructor(
    private readonly output: AudioOutput,
    private readonly timers: PlaybackTimers,
    settings: JitterSettings = DEFAULT_JITTER,
  ) {
    this.jitter = new JitterBuffer(settings);
    void resumeOutput(output);
  }

  /** Whether the context is producing sound right now. */
  get running(): boolean {
    return this.output.state === 'running';
  }

  /** Asks the context to run; answers whether it does. */
  resume(): Promise<boolean> {
    return resumeOutput(this.output);
  }

  /** Queues one chunk behind the jitter buffer; answers false when it was dropped or could not be made. */
  play(data: ArrayBuffer | ArrayBufferView): boolean {
    if (this.closed) return false;
    const samples = bytesToFloats(data);
    if (samples.length === 0) return false;
    let buffer: AudioBufferLike;
    try {
      buffer = this.output.createBuffer(1, samples.length, TUTOR_SAMPLE_RATE);
      buffer.getChannelData(0).set(samples);
    } catch {
      return false;
    }
    const result = this.jitter.push(buffer, buffer.duration, this.output.currentTime);
    if (result.starts.length > 0) this.cancelHold();
    this.startAll(result.starts);
    if (result.holdForS !== null) {
      this.cancelHold();
      this.holdTimer = this.timers.setTimer(() => {
        this.holdTimer = null;
        if (!this.closed) this.startAll(this.jitter.release(this.output.currentTime));
      }, result.holdForS * 1000);
    }
    return !result.dropped;
  }

  close(): void {
    this.closed = true;
    this.cancelHold();
    this.jitter.reset();
    try {
      void this.output.close().catch(() => {});
    } catch {
      // Already closed.
    }
  }

  private startAll(starts: Start<AudioBufferLike>[]): void {
    for (const { item, at } of starts) {
      try {
        const source = this.output.createBufferSource();
        source.buffer = item;
        source.connect(this.output.destination as never);
        source.start(at);
      } catch {
        // A chunk the context refuses is skipped; the queue's timing stays as planned.
      }
    }
  }

  private cancelHold(): void {
    if (this.holdTimer !== null) this.timers.clearTimer(this.holdTimer);
    this.holdTimer = null;
  }
}
