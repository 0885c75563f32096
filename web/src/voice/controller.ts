// The voice session controller: owns the voice link, the playback of the tutor's voice and the session state.
// Framework-free so that it can be driven directly by tests; `useVoiceSession` wraps it for components.
import { buildProfile } from '../shared/buildConfig';
import { pageVoiceDeadlines, REAL_DEADLINES, type VoiceDeadlines } from './deadlines';
import { applyClose, dispatchText } from './dispatch';
import {
  authMessage,
  createBrowserSocket,
  enrichmentDoneMessage,
  evaluationAnswerMessage,
  SOCKET_OPEN,
  videoFrameMessage,
  voiceLinkUrl,
  type VoiceSocket,
} from './link';
import { type AudioOutput, createBrowserAudioOutput, resumeOutput, TutorPlayback } from './playback';
import { IDLE_STAGE, initialVoiceState, type VoiceParams, type VoiceSessionState } from './types';

/** Microphone frames are held back this long after each tutor audio chunk arrives, so the tutor never hears itself. */
export const PLAYBACK_GUARD_MS = 400;
/** How long the knowledge tiers of one "retrieve_tier_used" stay on screen. */
export const TIER_DISPLAY_MS = 1500;
export { SERVICE_SILENCE_DEADLINE_MS, SESSION_READY_DEADLINE_MS } from './deadlines';
/** Media frames are dropped while the link has more than this queued: a stalled peer cannot grow memory. */
export const SEND_BUFFER_LIMIT_BYTES = 128 * 1024;
/** How long the tutor's audio output may take to run once the tutor speaks before the child is told. */
export const PLAYBACK_START_DEADLINE_MS = 2000;
const NORMAL_CLOSE = 1000;

export interface VoiceDeps {
  createSocket: (url: string) => VoiceSocket;
  createAudioOutput: () => AudioOutput | null;
  /** Monotonic milliseconds, for the playback guard. */
  monotonicNow: () => number;
  /** Milliseconds since the epoch, for transcript timestamps. */
  wallNow: () => number;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  /** The link's deadlines, read as each session opens; the real ones when absent. */
  deadlines?: () => VoiceDeadlines;
  /**
   * Runs `fn` once before the next drawn frame and answers a function that cancels it; state changes between two
   * frames render once. Absent: every change renders at once.
   */
  nextFrame?: (fn: () => void) => () => void;
}

/** Longest a state change waits for its render when no frame comes (a hidden window draws none). */
const FRAME_FALLBACK_MS = 100;

/** The next animation frame, or a short timer when frames stop (whichever comes first). */
export function browserNextFrame(fn: () => void): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    cancel();
    fn();
  };
  const timer = setTimeout(run, FRAME_FALLBACK_MS);
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(run) : null;
  const cancel = () => {
    done = true;
    clearTimeout(timer);
    if (frame !== null) cancelAnimationFrame(frame);
  };
  return cancel;
}

export const browserVoiceDeps: VoiceDeps = {
  createSocket: createBrowserSocket,
  createAudioOutput: createBrowserAudioOutput,
  monotonicNow: () => performance.now(),
  wallNow: () => Date.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  deadlines: () => pageVoiceDeadlines(buildProfile().name),
  nextFrame: browserNextFrame,
};

/** One opened link and what belongs to it; torn-down links keep their object but stop counting. */
interface LinkSession {
  socket: VoiceSocket | null;
  playback: TutorPlayback | null;
  tornDown: boolean;
  /** Pending check that the output runs, started by a tutor chunk that found it stopped. */
  playbackCheck: unknown;
  /** "session_ready" arrived: media may flow. */
  ready: boolean;
  /** The deadline for "session_ready", then for the service's next message. */
  deadline: unknown;
  /** This session's deadlines. */
  deadlines: VoiceDeadlines;
  /** The enrichment on screen was reported done (the service no longer waits on the child for it). */
  enrichmentDone: boolean;
}

function sameParams(a: VoiceParams | null, b: VoiceParams | null): boolean {
  if (a === null || b === null) return a === b;
  return a.apiBaseUrl === b.apiBaseUrl && a.childId === b.childId && a.sessionToken === b.sessionToken;
}

function trySend(socket: VoiceSocket, data: string | ArrayBuffer | ArrayBufferView): void {
  try {
    socket.send(data);
  } catch {
    // The link may close between the state check and the send; the frame is simply lost.
  }
}

export class VoiceSessionController {
  private state: VoiceSessionState = initialVoiceState;
  private readonly listeners = new Set<(state: VoiceSessionState) => void>();
  private params: VoiceParams | null = null;
  private link: LinkSession | null = null;
  /** Arrival time of the last tutor audio chunk; null until one arrives. */
  private lastPlaybackAt: number | null = null;
  private muted = false;
  private tierTimer: unknown = null;
  private disposed = false;
  /** An output made inside the child's tap, waiting for the session it was made for. */
  private preparedOutput: AudioOutput | null = null;

  constructor(private readonly deps: VoiceDeps = browserVoiceDeps) {}

  getState(): VoiceSessionState {
    return this.state;
  }

  subscribe(listener: (state: VoiceSessionState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Opens a session for new parameters, tears the old one down, or does nothing when they are unchanged. */
  setParams(params: VoiceParams | null): void {
    if (this.disposed || sameParams(this.params, params)) return;
    this.params = params === null ? null : { ...params };
    this.tearDown();
    if (params === null) {
      this.releasePreparedAudio();
      this.update({ status: 'idle', isSpeaking: false });
      return;
    }
    this.open(params);
  }

  /**
   * Makes the tutor's audio output and asks it to run, called synchronously from the child's tap on the start
   * button. The webview lets audio start only from a user gesture (its autoplay rule); an output made later,
   * once the handoff's requests have answered, may never leave "suspended", and no resume() outside a gesture
   * can start it. The next session adopts this output.
   */
  prepareAudio = (): void => {
    if (this.disposed) return;
    this.preparedOutput ??= this.deps.createAudioOutput();
    if (this.preparedOutput) void resumeOutput(this.preparedOutput);
  };

  /** From the child's tap on the "no sound" notice: asks the current output to run again. */
  retryAudio = (): void => {
    const link = this.link;
    const playback = link?.playback;
    if (!link || !playback || link.tornDown) return;
    void playback.resume().then((running) => {
      if (running && !link.tornDown && this.link === link) this.update({ audioBlocked: false });
    });
  };

  sendAudioFrame = (frame: ArrayBuffer | ArrayBufferView): void => {
    const socket = this.mediaSocket();
    if (socket === null || this.muted) return;
    if (this.lastPlaybackAt !== null && this.deps.monotonicNow() - this.lastPlaybackAt < PLAYBACK_GUARD_MS) return;
    trySend(socket, frame);
  };

  sendVideoFrame = (base64Jpeg: string): void => {
    const socket = this.mediaSocket();
    if (socket !== null) trySend(socket, videoFrameMessage(base64Jpeg));
  };

  sendEnrichmentDone = (): void => {
    const socket = this.openSocket();
    if (socket === null) return;
    trySend(socket, enrichmentDoneMessage());
    if (this.link) this.link.enrichmentDone = true;
  };

  sendEvaluationAnswer = (index: number, choice: number): void => {
    const socket = this.openSocket();
    if (socket !== null) trySend(socket, evaluationAnswerMessage(index, choice));
  };

  setMuted = (muted: boolean): void => {
    this.muted = muted;
    this.update({ muted });
  };

  hangUp = (): void => {
    const socket = this.link?.socket;
    if (!socket) return;
    try {
      socket.close(NORMAL_CLOSE);
    } catch {
      // Already closing.
    }
  };

  dispose(): void {
    this.tearDown();
    this.releasePreparedAudio();
    this.disposed = true;
    if (this.tierTimer !== null) this.deps.clearTimer(this.tierTimer);
    this.tierTimer = null;
    this.listeners.clear();
  }

  private openSocket(): VoiceSocket | null {
    const socket = this.link?.socket;
    return socket && !this.link?.tornDown && socket.readyState === SOCKET_OPEN ? socket : null;
  }

  /** The link for microphone audio and snapshots: open, past "session_ready" and not backed up. */
  private mediaSocket(): VoiceSocket | null {
    const socket = this.openSocket();
    if (socket === null || !this.link?.ready) return null;
    return (socket.bufferedAmount ?? 0) > SEND_BUFFER_LIMIT_BYTES ? null : socket;
  }

  /**
   * The service's silence is expected while it waits on the child: an enrichment not yet done, a quiz question
   * not yet answered, or the closing summary.
   */
  private waitingForChild(link: LinkSession): boolean {
    const stage = this.state.directorStage;
    if (stage.stage === 'enrichment') return !link.enrichmentDone;
    if (stage.stage === 'quiz') return stage.question !== null && stage.feedback === null;
    return stage.stage === 'wrap_up';
  }

  /** (Re)arms the link's deadline: expiry ends the lesson with the generic error card. */
  private armDeadline(link: LinkSession, ms: number, detail: string): void {
    if (link.deadline !== null) this.deps.clearTimer(link.deadline);
    link.deadline = this.deps.setTimer(() => {
      link.deadline = null;
      if (link.tornDown || this.link !== link) return;
      if (this.state.status !== 'connecting' && this.state.status !== 'listening') return;
      if (link.ready && this.waitingForChild(link)) {
        this.armDeadline(link, ms, detail);
        return;
      }
      this.update({ status: 'error', isSpeaking: false, errorDetail: detail });
      try {
        link.socket?.close(NORMAL_CLOSE);
      } catch {
        // Already closing.
      }
    }, ms);
  }

  private update(patch: Partial<VoiceSessionState>): void {
    const current = this.state as unknown as Record<string, unknown>;
    const changed = Object.entries(patch).some(([key, value]) => current[key] !== value);
    if (changed) this.setState({ ...this.state, ...patch });
  }

  private setState(next: VoiceSessionState): void {
    if (next === this.state) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener(next);
  }

  private open(params: VoiceParams): void {
    this.update({
      status: 'connecting',
      errorDetail: null,
      directorStage: IDLE_STAGE,
      lessonStep: null,
      audioBlocked: false,
    });
    const output = this.preparedOutput ?? this.deps.createAudioOutput();
    this.preparedOutput = null;
    const link: LinkSession = {
      socket: null,
      playback: output ? new TutorPlayback(output, this.deps) : null,
      tornDown: false,
      playbackCheck: null,
      ready: false,
      deadline: null,
      deadlines: this.deps.deadlines?.() ?? REAL_DEADLINES,
      enrichmentDone: false,
    };
    this.armDeadline(link, link.deadlines.sessionReadyMs, 'session_ready_timeout');
    this.link = link;

    let socket: VoiceSocket;
    try {
      socket = this.deps.createSocket(voiceLinkUrl(params.apiBaseUrl));
    } catch {
      // An address the browser refuses fails like a link error.
      this.update({ status: 'error', isSpeaking: false });
      return;
    }
    link.socket = socket;
    socket.binaryType = 'arraybuffer';

    socket.onopen = () => {
      if (link.tornDown) return;
      try {
        socket.send(authMessage(params.childId, params.sessionToken));
      } catch {
        this.update({ status: 'error', errorDetail: 'auth_send_failed' });
      }
    };
    socket.onmessage = (event) => {
      if (link.tornDown) return;
      if (link.ready) this.armDeadline(link, link.deadlines.serviceSilenceMs, 'service_silent');
      this.onMessage(link, event.data);
    };
    socket.onclose = (event) => {
      if (link.tornDown) return;
      this.setState(applyClose(this.state, typeof event?.code === 'number' ? event.code : 1006));
    };
    socket.onerror = () => {
      if (link.tornDown) return;
      this.update({ status: 'error' });
    };
  }

  private onMessage(link: LinkSession, data: unknown): void {
    try {
      if (typeof data === 'string') {
        this.onText(link, data);
      } else if (data instanceof ArrayBuffer || ArrayBuffer.isView(data)) {
        this.onAudio(link, data);
      }
    } catch (error) {
      // No message may break the session; a fault here is a bug worth seeing in the console.
      console.warn('[voz] mensaje no procesado:', error);
    }
  }

  private onText(link: LinkSession, text: string): void {
    const before = this.state.directorStage;
    const { state, actions } = dispatchText(this.state, text, this.deps.wallNow());
    this.setState(state);
    if (state.directorStage !== before && state.directorStage.stage === 'enrichment') link.enrichmentDone = false;
    for (const action of actions) {
      if (action === 'session_ready' && !link.ready) {
        link.ready = true;
        this.armDeadline(link, link.deadlines.serviceSilenceMs, 'service_silent');
      }
      if (action === 'schedule_tier_clear') this.scheduleTierClear();
      if (action === 'close_link_normally') {
        try {
          link.socket?.close(NORMAL_CLOSE);
        } catch {
          // Already closing.
        }
      }
    }
  }

  private onAudio(link: LinkSession, data: ArrayBuffer | ArrayBufferView): void {
    link.playback?.play(data);
    this.lastPlaybackAt = this.deps.monotonicNow();
    this.update({ isSpeaking: true });
    this.watchPlayback(link);
  }

  /**
   * The tutor is speaking: an output that is not running is asked to resume, and if it still does not run by
   * the deadline the child is told, so a lesson is never silently mute.
   */
  private watchPlayback(link: LinkSession): void {
    const playback = link.playback;
    if (playback === null) return;
    if (playback.running) {
      if (this.state.audioBlocked) this.update({ audioBlocked: false });
      return;
    }
    if (link.playbackCheck !== null) return;
    void playback.resume();
    link.playbackCheck = this.deps.setTimer(() => {
      link.playbackCheck = null;
      if (link.tornDown || this.link !== link) return;
      this.update({ audioBlocked: !playback.running });
    }, PLAYBACK_START_DEADLINE_MS);
  }

  private releasePreparedAudio(): void {
    const output = this.preparedOutput;
    this.preparedOutput = null;
    if (output === null) return;
    try {
      void output.close().catch(() => {});
    } catch {
      // Already closed.
    }
  }

  private scheduleTierClear(): void {
    // Each new report restarts the wait, so the latest tiers stay the full time.
    if (this.tierTimer !== null) this.deps.clearTimer(this.tierTimer);
    this.tierTimer = this.deps.setTimer(() => {
      this.tierTimer = null;
      this.update({ activeTiers: [] });
    }, TIER_DISPLAY_MS);
  }

  private tearDown(): void {
    const link = this.link;
    this.link = null;
    if (link === null) return;
    link.tornDown = true;
    if (link.playbackCheck !== null) this.deps.clearTimer(link.playbackCheck);
    link.playbackCheck = null;
    if (link.deadline !== null) this.deps.clearTimer(link.deadline);
    link.deadline = null;
    try {
      link.socket?.close(NORMAL_CLOSE);
    } catch {
      // Closing a link that never opened may throw; nothing is left to release.
    }
    link.playback?.close();
  }
}
