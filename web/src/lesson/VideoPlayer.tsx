// The enrichment video: it starts by itself, with sound when the webview allows it.
//
// The autoplay attribute alone is not enough: where the webview lets media start by itself only when muted
// (WebKit's default policy, unless a tap came just before), a video with sound stays paused with no event and
// no error. So the page asks for playback itself once the video can play: with sound; refused, muted with a
// big "Activar sonido" button that gives the child the tap; when nothing may start without a tap, a big
// "Ver el video" button.
import { useRef, useState } from 'preact/hooks';

export type VideoStart = 'playing' | 'muted' | 'needs-tap' | 'stopped';

type Playable = Pick<HTMLMediaElement, 'paused' | 'ended' | 'muted' | 'play'>;

function refusedWithoutTap(err: unknown): boolean {
  return err instanceof DOMException && err.name === 'NotAllowedError';
}

/**
 * Starts `video` if it is not playing yet: with sound first, muted when the webview refuses sound without a tap.
 * 'stopped' when something else stopped it meanwhile (a pause by the child interrupts the request).
 */
export async function startVideo(video: Playable): Promise<VideoStart> {
  if (video.ended) return 'stopped';
  if (!video.paused) return video.muted ? 'muted' : 'playing';
  try {
    await video.play();
    return video.muted ? 'muted' : 'playing';
  } catch (err) {
    if (!refusedWithoutTap(err)) return 'stopped';
  }
  video.muted = true;
  try {
    await video.play();
    return 'muted';
  } catch (err) {
    return refusedWithoutTap(err) ? 'needs-tap' : 'stopped';
  }
}

interface VideoPlayerProps {
  url: string;
  onEnded: () => void;
}

export function VideoPlayer({ url, onEnded }: VideoPlayerProps) {
  const video = useRef<HTMLVideoElement>(null);
  const asked = useRef(false);
  const [start, setStart] = useState<VideoStart | null>(null);

  // Once, the first time it can play: what happens afterwards (a pause, a seek) is the child's choice.
  const onCanPlay = () => {
    if (asked.current || !video.current) return;
    asked.current = true;
    void startVideo(video.current).then(setStart);
  };
  // Inside the child's tap the webview lets sound start.
  const withSound = () => {
    const el = video.current;
    if (!el) return;
    el.muted = false;
    setStart('playing');
    // The button goes away under the finger: the focus stays on the player instead of falling to the page.
    el.focus();
    if (el.paused) el.play().catch(() => setStart('needs-tap'));
  };
  // The child turning the sound on from the player's own controls makes the big button needless.
  const onVolumeChange = () => {
    if (start === 'muted' && video.current && !video.current.muted) setStart('playing');
  };

  return (
    <>
      <video
        ref={video}
        // Focusable from code, so the focus can stay here when a big button goes away.
        tabIndex={-1}
        class="kv-media"
        src={url}
        controls
        autoplay
        playsInline
        onCanPlay={onCanPlay}
        onVolumeChange={onVolumeChange}
        onEnded={onEnded}
      >
        <track kind="captions" />
      </video>
      {start === 'muted' && (
        <button type="button" class="kv-media-action" onClick={withSound}>
          <span aria-hidden="true">🔊 </span>Activar sonido
        </button>
      )}
      {start === 'needs-tap' && (
        <button type="button" class="kv-media-action" onClick={withSound}>
          <span aria-hidden="true">▶️ </span>Ver el video
        </button>
      )}
    </>
  );
}
