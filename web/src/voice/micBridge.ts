// Microphone bridge: starts the host's capture and forwards every `mic:frame` as 16-bit little-endian bytes.
import { errorText, invoke, listen, type Unlisten } from '../shared/host';
import { samplesToBytes } from './pcm';

export type MicStatus = 'idle' | 'capturing' | 'error';

export interface MicHost {
  invoke: (command: string) => Promise<unknown>;
  listen: (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;
}

export const browserMicHost: MicHost = { invoke: (command) => invoke(command), listen };

export interface MicSnapshot {
  status: MicStatus;
  errorMsg: string | null;
  /** Capturing, yet no frame has arrived for MIC_STALL_MS (device gone, sound server gone). */
  stalled?: boolean;
}

/** A capture that delivers nothing for this long is reported as stalled. */
export const MIC_STALL_MS = 3000;
const STALL_CHECK_MS = 500;

export interface MicClock {
  now: () => number;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export const browserMicClock: MicClock = {
  now: () => performance.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

export class MicBridge {
  private snapshot: MicSnapshot = { status: 'idle', errorMsg: null };
  private unlisten: Unlisten | null = null;
  /** Bumped by every start and stop, so a late subscription of an abandoned start is removed at once. */
  private generation = 0;
  /** The page wants a capture (a start not yet undone by stop or dispose). */
  private wanted = false;
  private lastFrameAt = 0;
  private stallWatch: unknown = null;
  frameCount = 0;

  constructor(
    private sink: (frame: Uint8Array) => void,
    private readonly onChange: (snapshot: MicSnapshot) => void = () => {},
    private readonly host: MicHost = browserMicHost,
    private readonly clock: MicClock = browserMicClock,
  ) {}

  /** The bridge always forwards to the latest sink it was given. */
  setSink(sink: (frame: Uint8Array) => void): void {
    this.sink = sink;
  }

  getSnapshot(): MicSnapshot {
    return this.snapshot;
  }

  /** Never rejects: a failure leaves status error with the failure's text. */
  async start(): Promise<void> {
    const generation = ++this.generation;
    this.wanted = true;
    this.removeSubscription();
    this.stopStallWatch();
    this.frameCount = 0;
    this.set({ status: 'capturing', errorMsg: null });
    try {
      const unlisten = await this.host.listen('mic:frame', (payload) => this.onFrame(payload));
      if (generation !== this.generation) {
        unlisten();
        return;
      }
      this.unlisten = unlisten;
      await this.host.invoke('start_mic_capture');
      if (!this.wanted) {
        // Stopped (or discarded) while the host was still starting: the capture that just began is nobody's.
        this.host.invoke('stop_mic_capture').catch(() => {});
        return;
      }
      if (generation === this.generation) this.startStallWatch();
    } catch (error) {
      if (generation !== this.generation) return;
      this.removeSubscription();
      this.set({ status: 'error', errorMsg: errorText(error) });
    }
  }

  async stop(): Promise<void> {
    this.generation++;
    this.wanted = false;
    this.removeSubscription();
    this.stopStallWatch();
    this.set({ status: 'idle', errorMsg: this.snapshot.errorMsg });
    try {
      await this.host.invoke('stop_mic_capture');
    } catch (error) {
      console.warn('[micrófono] stop_mic_capture falló:', errorText(error));
    }
  }

  /** Discarding the bridge stops the host capture and drops the subscription. */
  dispose(): void {
    this.generation++;
    this.wanted = false;
    this.removeSubscription();
    this.stopStallWatch();
    this.host.invoke('stop_mic_capture').catch(() => {});
  }

  private onFrame(payload: unknown): void {
    this.frameCount++;
    this.lastFrameAt = this.clock.now();
    if (this.snapshot.stalled) this.set({ ...this.snapshot, stalled: false });
    const samples = (payload as { samples?: unknown } | null)?.samples;
    if (!Array.isArray(samples) || samples.length === 0) return;
    this.sink(samplesToBytes(samples));
  }

  private startStallWatch(): void {
    this.lastFrameAt = this.clock.now();
    this.stallWatch = this.clock.setInterval(() => {
      const stalled = this.clock.now() - this.lastFrameAt >= MIC_STALL_MS;
      if (this.snapshot.status === 'capturing' && stalled !== Boolean(this.snapshot.stalled)) {
        this.set({ ...this.snapshot, stalled });
      }
    }, STALL_CHECK_MS);
  }

  private stopStallWatch(): void {
    if (this.stallWatch !== null) this.clock.clearInterval(this.stallWatch);
    this.stallWatch = null;
  }

  private removeSubscription(): void {
    const unlisten = this.unlisten;
    this.unlisten = null;
    if (unlisten) {
      try {
        unlisten();
      } catch {
        // The host already dropped it.
      }
    }
  }

  private set(snapshot: MicSnapshot): void {
    const same = (a: MicSnapshot) =>
      a.status === this.snapshot.status &&
      a.errorMsg === this.snapshot.errorMsg &&
      !a.stalled === !this.snapshot.stalled;
    if (same(snapshot)) return;
    this.snapshot = snapshot;
    this.onChange(snapshot);
  }
}
