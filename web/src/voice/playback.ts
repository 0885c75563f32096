// Plays the tutor's 24 kHz voice: every chunk is scheduled right where the previous one ends, or at once when the
// queue has run dry, on one audio output context.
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

export class TutorPlayback {
  /** Audio-clock time (seconds) at which the next chunk starts. */
  private nextPlayback = 0;

  constructor(private readonly output: AudioOutput) {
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

  /** Schedules one chunk; returns its start time, or null when nothing was scheduled. */
  play(data: ArrayBuffer | ArrayBufferView): number | null {
    const output = this.output;
    const samples = bytesToFloats(data);
    if (samples.length === 0) return null;
    try {
      const buffer = output.createBuffer(1, samples.length, TUTOR_SAMPLE_RATE);
      buffer.getChannelData(0).set(samples);
      const source = output.createBufferSource();
      source.buffer = buffer;
      source.connect(output.destination as never);
      const start = Math.max(output.currentTime, this.nextPlayback);
      source.start(start);
      this.nextPlayback = start + buffer.duration;
      return start;
    } catch {
      return null;
    }
  }

  close(): void {
    try {
      void this.output.close().catch(() => {});
    } catch {
      // Already closed.
    }
  }
}
