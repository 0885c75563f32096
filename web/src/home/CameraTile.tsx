// The child's own camera in a corner. The video element stays mounted (off-screen until a stream exists)
// because the camera capture takes its snapshots from it.
import type { RefObject } from 'preact';
import { useEffect } from 'preact/hooks';
import type { CameraStatus } from '../voice/camera';

interface CameraTileProps {
  status: CameraStatus;
  stream: MediaStream | null;
  videoRef: RefObject<HTMLVideoElement | null>;
}

export function CameraTile({ status, stream, videoRef }: CameraTileProps) {
  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    if (video.srcObject !== stream) video.srcObject = stream;
    if (stream) void video.play?.()?.catch(() => {});
  }, [stream, videoRef]);

  if (status === 'denied') {
    return (
      <aside class="kv-camera" aria-label="Tu cámara">
        <span class="kv-camera-off" title="La cámara está desactivada">
          📷 Korvik no puede verte
        </span>
      </aside>
    );
  }
  return (
    // A landmark of its own: it sits beside the lesson, outside the main content.
    <aside class={`kv-camera${stream ? '' : ' kv-camera--hidden'}`} aria-label="Tu cámara">
      <div class="kv-camera-tile">
        <video
          ref={videoRef}
          class="kv-camera-video"
          aria-label="Tu cámara — Korvik te está viendo"
          autoplay
          muted
          playsInline
        />
        <span class="kv-camera-caption">👁 Korvik te ve</span>
      </div>
    </aside>
  );
}
