// Preact binding of the microphone bridge.
import { useEffect, useState } from 'preact/hooks';
import {
  browserMicClock,
  browserMicHost,
  MicBridge,
  type MicClock,
  type MicHost,
  type MicSnapshot,
  type MicStatus,
} from './micBridge';

export interface MicBridgeHandle {
  status: MicStatus;
  /** Frames received since the last start, as of the latest render (frames do not re-render on their own). */
  frameCount: number;
  errorMsg: string | null;
  /** Capturing but no frame for a while: the child's voice does not reach the tutor. */
  stalled: boolean;
  isCapturing: boolean;
  start: () => Promise<void>;
  stop: () => Promise<void>;
}

export function useMicBridge(
  sink: (frame: Uint8Array) => void,
  host: MicHost = browserMicHost,
  clock: MicClock | undefined = browserMicClock,
): MicBridgeHandle {
  const [snapshot, setSnapshot] = useState<MicSnapshot>({ status: 'idle', errorMsg: null });
  const [bridge] = useState(() => new MicBridge(sink, setSnapshot, host, clock));
  bridge.setSink(sink);
  useEffect(() => () => bridge.dispose(), [bridge]);
  return {
    status: snapshot.status,
    frameCount: bridge.frameCount,
    errorMsg: snapshot.errorMsg,
    stalled: Boolean(snapshot.stalled),
    isCapturing: snapshot.status === 'capturing',
    start: () => bridge.start(),
    stop: () => bridge.stop(),
  };
}
