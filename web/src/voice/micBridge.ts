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
}

export class MicBridge {
  private snapshot: MicSnapshot = { status: 'idle', errorMsg: null };
  private unlisten: Unlisten | null = null;
  /** Bumped by every start and stop, so a late subscription of an abandoned start is removed at once. */
  private generation = 0;
  frameCount = 0;

  constructor(
    private sink: (frame: Uint8Array) => void,
    private readonly onChange: (snapshot: MicSnapshot) => void = () => {},
    private readonly host: MicHost = browserMicHost,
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
    this.removeSubscription();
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
    } catch (error) {
      if (generation !== this.generation) return;
      this.removeSubscription();
      this.set({ status: 'error', errorMsg: errorText(error) });
    }
  }

  async stop(): Promise<void> {
    this.generation++;
    this.removeSubscription();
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
    this.removeSubscription();
    this.host.invoke('stop_mic_capture').catch(() => {});
  }

  private onFrame(payload: unknown): void {
    this.frameCount++;
    const samples = (payload as { samples?: unknown } | null)?.samples;
    if (!Array.isArray(samples) || samples.length === 0) return;
    this.sink(samplesToBytes(samples));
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
    if (snapshot.status === this.snapshot.status && snapshot.errorMsg === this.snapshot.errorMsg) return;
    this.snapshot = snapshot;
    this.onChange(snapshot);
  }
}
