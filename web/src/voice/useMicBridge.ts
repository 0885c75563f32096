// Preact binding of the microphone bridge.
import { useEffect, useState } from 'preact/hooks';
import { browserMicHost, MicBridge, type MicHost, type MicSnapshot, type MicStatus } from './micBridge';

export interface MicBridgeHandle {
  status: MicStatus;
  /** Frames received since the last start, as of the latest render (frames do not re-render on their own). */
  frameCount: number;
  errorMsg: string | null;
  isCapturing: boolean;
  start: () => Promise<void>;
  stop: () => Promise<void>;
}

export function useMicBridge(sink: (frame: Uint8Array) => void, host: MicHost = browserMicHost): MicBridgeHandle {
  const [snapshot, setSnapshot] = useState<MicSnapshot>({ status: 'idle', errorMsg: null });
  const [bridge] = useState(() => new MicBridge(sink, setSnapshot, host));
  bridge.setSink(sink);
  useEffect(() => () => bridge.dispose(), [bridge]);
  return {
    status: snapshot.status,
    frameCount: bridge.frameCount,
    errorMsg: snapshot.errorMsg,
    isCapturing: snapshot.status === 'capturing',
    start: () => bridge.start(),
    stop: () => bridge.stop(),
  };
}
