import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserNextFrame } from '../controller';
import { coalesceRenders } from '../useVoiceSession';

/** A frame source driven by the test: `draw()` runs what is waiting for the next frame. */
function manualFrames() {
  const waiting = new Set<() => void>();
  return {
    nextFrame: (fn: () => void) => {
      waiting.add(fn);
      return () => void waiting.delete(fn);
    },
    draw: () => {
      const due = [...waiting];
      waiting.clear();
      for (const fn of due) fn();
    },
    get pending() {
      return waiting.size;
    },
  };
}

describe('state renders', () => {
  afterEach(() => vi.useRealTimers());

  it('a flood of changes between two frames renders once, and the next change waits for the next frame', () => {
    const frames = manualFrames();
    const render = vi.fn();
    const renders = coalesceRenders(render, frames.nextFrame);
    for (let i = 0; i < 100_000; i++) renders.request();
    expect(render).not.toHaveBeenCalled();
    expect(frames.pending).toBe(1);
    frames.draw();
    expect(render).toHaveBeenCalledTimes(1);
    renders.request();
    frames.draw();
    expect(render).toHaveBeenCalledTimes(2);
  });

  it('nothing renders after cancel (the lesson screen is gone); without a frame source each change renders', () => {
    const frames = manualFrames();
    const render = vi.fn();
    const renders = coalesceRenders(render, frames.nextFrame);
    renders.request();
    renders.cancel();
    frames.draw();
    expect(render).not.toHaveBeenCalled();

    const direct = vi.fn();
    const immediate = coalesceRenders(direct);
    immediate.request();
    immediate.request();
    expect(direct).toHaveBeenCalledTimes(2);
  });

  it('the browser frame source runs once: on the next frame, or after 100 ms when no frame is drawn', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    const drawn = vi.fn();
    browserNextFrame(drawn);
    vi.advanceTimersByTime(20); // a frame is due every 16 ms
    expect(drawn).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(drawn).toHaveBeenCalledTimes(1);

    // A hidden window draws no frames.
    vi.stubGlobal('requestAnimationFrame', () => 1);
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const hidden = vi.fn();
    browserNextFrame(hidden);
    vi.advanceTimersByTime(99);
    expect(hidden).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(hidden).toHaveBeenCalledTimes(1);

    const cancelled = vi.fn();
    browserNextFrame(cancelled)();
    vi.advanceTimersByTime(1000);
    expect(cancelled).not.toHaveBeenCalled();
    vi.unstubAllGlobals();
  });
});
