// Camera capture: holds the user-facing camera stream and sends a 640×480 JPEG snapshot every 500 ms.

export type CameraStatus = 'idle' | 'active' | 'denied' | 'error';

export const SNAPSHOT_WIDTH = 640;
export const SNAPSHOT_HEIGHT = 480;
export const SNAPSHOT_INTERVAL_MS = 500;
export const SNAPSHOT_QUALITY = 0.7;
const JPEG_PREFIX = 'data:image/jpeg;base64,';
/** HTMLMediaElement.HAVE_CURRENT_DATA: a frame can be drawn. */
const HAVE_CURRENT_DATA = 2;

export const CAMERA_CONSTRAINTS: MediaStreamConstraints = {
  audio: false,
  video: { width: { ideal: SNAPSHOT_WIDTH }, height: { ideal: SNAPSHOT_HEIGHT }, facingMode: 'user' },
};

export interface CameraDeps {
  getUserMedia: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  /** An off-screen drawing surface, or null when none is available. */
  createSurface: (width: number, height: number) => SnapshotSurface | null;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export interface SnapshotSurface {
  /** Draws the element's current frame scaled to the surface; returns the JPEG as a data URL. */
  snapshot: (video: HTMLVideoElement, quality: number) => string;
}

function createCanvasSurface(width: number, height: number): SnapshotSurface | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  let context: CanvasRenderingContext2D | null;
  try {
    context = canvas.getContext('2d');
  } catch {
    context = null;
  }
  if (!context) return null;
  const ctx = context;
  return {
    snapshot: (video, quality) => {
      ctx.drawImage(video, 0, 0, width, height);
      return canvas.toDataURL('image/jpeg', quality);
    },
  };
}

export const browserCameraDeps: CameraDeps = {
  getUserMedia: (constraints) => {
    const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    if (!media?.getUserMedia) return Promise.reject(new Error('getUserMedia no disponible'));
    return media.getUserMedia(constraints);
  },
  createSurface: createCanvasSurface,
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

function isRefusal(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  return name === 'NotAllowedError' || name === 'PermissionDeniedError';
}

export interface CameraSnapshot {
  status: CameraStatus;
  stream: MediaStream | null;
}

export class CameraCapture {
  private snapshot: CameraSnapshot = { status: 'idle', stream: null };
  private timer: unknown = null;
  private pending = false;
  /** Bumped by stop, so a camera granted after a stop is released at once. */
  private generation = 0;

  constructor(
    private sink: (base64Jpeg: string) => void,
    private readonly getVideo: () => HTMLVideoElement | null,
    private readonly onChange: (snapshot: CameraSnapshot) => void = () => {},
    private readonly deps: CameraDeps = browserCameraDeps,
  ) {}

  setSink(sink: (base64Jpeg: string) => void): void {
    this.sink = sink;
  }

  getSnapshot(): CameraSnapshot {
    return this.snapshot;
  }

  async start(): Promise<void> {
    if (this.snapshot.stream !== null || this.pending) return;
    const generation = this.generation;
    this.pending = true;
    let stream: MediaStream;
    try {
      stream = await this.deps.getUserMedia(CAMERA_CONSTRAINTS);
    } catch (error) {
      this.pending = false;
      if (generation !== this.generation) return;
      if (isRefusal(error)) {
        this.set({ status: 'denied', stream: null });
      } else {
        console.warn('[useCamera] getUserMedia falló:', error);
        this.set({ status: 'error', stream: null });
      }
      return;
    }
    this.pending = false;
    if (generation !== this.generation) {
      stopTracks(stream);
      return;
    }
    const surface = this.deps.createSurface(SNAPSHOT_WIDTH, SNAPSHOT_HEIGHT);
    if (surface === null) {
      stopTracks(stream);
      this.set({ status: 'error', stream: null });
      return;
    }
    this.timer = this.deps.setInterval(() => this.takeSnapshot(surface), SNAPSHOT_INTERVAL_MS);
    this.set({ status: 'active', stream });
  }

  stop(): void {
    this.generation++;
    if (this.timer !== null) this.deps.clearInterval(this.timer);
    this.timer = null;
    if (this.snapshot.stream) stopTracks(this.snapshot.stream);
    this.set({ status: 'idle', stream: null });
  }

  private takeSnapshot(surface: SnapshotSurface): void {
    const video = this.getVideo();
    if (!video || video.readyState < HAVE_CURRENT_DATA) return;
    let dataUrl: string;
    try {
      dataUrl = surface.snapshot(video, SNAPSHOT_QUALITY);
    } catch {
      return;
    }
    // A surface that cannot encode JPEG falls back to PNG; such a frame is skipped.
    if (!dataUrl.startsWith(JPEG_PREFIX) || dataUrl.length === JPEG_PREFIX.length) return;
    this.sink(dataUrl.slice(JPEG_PREFIX.length));
  }

  private set(snapshot: CameraSnapshot): void {
    if (snapshot.status === this.snapshot.status && snapshot.stream === this.snapshot.stream) return;
    this.snapshot = snapshot;
    this.onChange(snapshot);
  }
}

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) {
    try {
      track.stop();
    } catch {
      // Already ended.
    }
  }
}
