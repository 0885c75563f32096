// Jitter buffer in front of the tutor's playback queue. Chunks that arrive while the queue still plays are
// appended where it ends. When the queue has run dry (the first chunk of an utterance, or an underrun in the
// middle of one) the chunks are held until enough audio is queued to ride out the link's jitter, or until a
// short wait ends, and then start back to back. Each underrun makes the next start wait a little longer, up to a
// cap. Pure: times are seconds on the audio clock; the caller owns the timer for the hold.

export interface JitterSettings {
  /** Audio queued before a dry queue starts again, at first. */
  readonly startS: number;
  /** The most that underruns may raise the start level to (also the longest hold). */
  readonly maxStartS: number;
  /** Added to the start level by each underrun. */
  readonly stepS: number;
  /** A queue that ran dry less than this long ago was starved mid-utterance (an underrun), not finished. */
  readonly underrunWindowS: number;
  /** Audio scheduled beyond this much ahead of the clock is dropped, so a flood cannot grow without bound. */
  readonly maxAheadS: number;
}

export const DEFAULT_JITTER: JitterSettings = {
  startS: 0.08,
  maxStartS: 0.12,
  stepS: 0.02,
  underrunWindowS: 0.5,
  maxAheadS: 30,
};

export interface Start<T> {
  item: T;
  at: number;
}

export interface PushResult<T> {
  /** Chunks to start now, in order, each at its audio-clock time. */
  starts: Start<T>[];
  /** Set when the queue ran dry and this chunk opened a hold: release() is due after this many seconds. */
  holdForS: number | null;
  /** The chunk was dropped (too much audio already scheduled ahead). */
  dropped: boolean;
}

export class JitterBuffer<T> {
  private held: { item: T; duration: number }[] = [];
  private heldS = 0;
  /** Audio-clock time at which the queue ends; 0 before anything was scheduled. */
  private queueEnd = 0;
  private level: number;
  underruns = 0;

  constructor(private readonly settings: JitterSettings = DEFAULT_JITTER) {
    this.level = settings.startS;
  }

  /** The current start level in seconds (grows with underruns). */
  get startLevelS(): number {
    return this.level;
  }

  get holding(): boolean {
    return this.held.length > 0;
  }

  /** A chunk of `duration` seconds arrived when the audio clock read `now`. */
  push(item: T, duration: number, now: number): PushResult<T> {
    if (this.held.length > 0) {
      this.held.push({ item, duration });
      this.heldS += duration;
      return { starts: this.heldS >= this.level ? this.release(now) : [], holdForS: null, dropped: false };
    }
    if (this.queueEnd > now) {
      if (this.queueEnd + duration - now > this.settings.maxAheadS)
        return { starts: [], holdForS: null, dropped: true };
      const at = this.queueEnd;
      this.queueEnd += duration;
      return { starts: [{ item, at }], holdForS: null, dropped: false };
    }
    // The queue is dry: a starved one raises the level before holding again.
    if (this.queueEnd > 0 && now - this.queueEnd < this.settings.underrunWindowS) {
      this.underruns += 1;
      this.level = Math.min(this.settings.maxStartS, this.level + this.settings.stepS);
    }
    this.held.push({ item, duration });
    this.heldS = duration;
    if (this.heldS >= this.level) return { starts: this.release(now), holdForS: null, dropped: false };
    return { starts: [], holdForS: this.level, dropped: false };
  }

  /** Starts whatever is held, back to back from `now` (the hold's wait ended, or enough arrived). */
  release(now: number): Start<T>[] {
    if (this.held.length === 0) return [];
    let at = Math.max(now, this.queueEnd);
    const starts = this.held.map(({ item, duration }) => {
      const start = { item, at };
      at += duration;
      return start;
    });
    this.queueEnd = at;
    this.held = [];
    this.heldS = 0;
    return starts;
  }

  /** Forgets held chunks and the queue (the output was closed or replaced). */
  reset(): void {
    this.held = [];
    this.heldS = 0;
    this.queueEnd = 0;
  }
}
