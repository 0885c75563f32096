// Preact binding of the camera capture. The video element is the on-screen camera tile, which the snapshots
// are taken from.
import type { RefObject } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { browserCameraDeps, CameraCapture, type CameraDeps, type CameraSnapshot, type CameraStatus } from './camera';

export interface CameraHandle {
  status: CameraStatus;
  stream: MediaStream | null;
  start: () => Promise<void>;
  stop: () => void;
}

export function useCamera(
  sink: (base64Jpeg: string) => void,
  videoRef: RefObject<HTMLVideoElement | null>,
  deps: CameraDeps = browserCameraDeps,
): CameraHandle {
  const [snapshot, setSnapshot] = useState<CameraSnapshot>({ status: 'idle', stream: null });
  const [capture] = useState(() => new CameraCapture(sink, () => videoRef.current, setSnapshot, deps));
  capture.setSink(sink);
  useEffect(() => () => capture.stop(), [capture]);
  return {
    status: snapshot.status,
    stream: snapshot.stream,
    start: () => capture.start(),
    stop: () => capture.stop(),
  };
}
