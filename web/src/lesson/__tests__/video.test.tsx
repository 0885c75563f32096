import { act, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { startVideo, VideoPlayer } from '../VideoPlayer';

const refused = () => new DOMException('sin gesto', 'NotAllowedError');
const aborted = () => new DOMException('interrumpido', 'AbortError');

/**
 * The webview's media element as far as starting goes: `soundNeedsTap` refuses sound outside a tap,
 * `everythingNeedsTap` refuses any playback outside one, `abort` models a pause that interrupts the request.
 */
function fakeVideo({
  paused = true,
  muted = false,
  ended = false,
  soundNeedsTap = false,
  everythingNeedsTap = false,
  abort = false,
} = {}) {
  const video = {
    paused,
    muted,
    ended,
    inTap: false,
    play: vi.fn(async () => {
      if (abort) throw aborted();
      if (!video.inTap && (everythingNeedsTap || (soundNeedsTap && !video.muted))) throw refused();
      video.paused = false;
    }),
  };
  return video;
}

describe('starting the video', () => {
  it.each([
    ['already playing with sound (the webview autoplayed)', { paused: false }, 'playing', false, 0],
    ['already playing muted', { paused: false, muted: true }, 'muted', true, 0],
    ['paused: asked to play with sound', {}, 'playing', false, 1],
    ['sound needs a tap: plays muted', { soundNeedsTap: true }, 'muted', true, 2],
    ['nothing plays without a tap', { everythingNeedsTap: true }, 'needs-tap', true, 2],
    ['a pause interrupts the request', { abort: true }, 'stopped', false, 1],
    ['already at its end', { ended: true }, 'stopped', false, 0],
  ] as const)('%s', async (_name, options, expected, mutedAfter, plays) => {
    const video = fakeVideo(options);
    expect(await startVideo(video)).toBe(expected);
    expect(video.muted).toBe(mutedAfter);
    expect(video.play).toHaveBeenCalledTimes(plays);
  });
});

describe('video player', () => {
  const original = {
    play: HTMLMediaElement.prototype.play,
    paused: Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, 'paused')!,
  };
  afterEach(() => {
    HTMLMediaElement.prototype.play = original.play;
    Object.defineProperty(HTMLMediaElement.prototype, 'paused', original.paused);
  });

  /** jsdom has no media: the element's play and paused follow `fake`, with taps as the webview counts them. */
  function withFakeMedia(fake: ReturnType<typeof fakeVideo>) {
    Object.defineProperty(HTMLMediaElement.prototype, 'paused', { configurable: true, get: () => fake.paused });
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      fake.muted = this.muted;
      return fake.play();
    };
  }
  async function tap(name: string, fake: ReturnType<typeof fakeVideo>) {
    fake.inTap = true;
    fireEvent.click(screen.getByRole('button', { name }));
    fake.inTap = false;
    await act(() => new Promise((r) => setTimeout(r, 0)));
  }
  async function canPlay(video: HTMLVideoElement) {
    fireEvent.canPlay(video);
    await act(() => new Promise((r) => setTimeout(r, 0)));
  }

  it('plays muted when sound needs a tap; "Activar sonido" turns it on and keeps the focus on the player', async () => {
    const fake = fakeVideo({ soundNeedsTap: true });
    withFakeMedia(fake);
    const { container } = render(<VideoPlayer url="https://videos.korvik.app/v.webm" onEnded={() => {}} />);
    const video = container.querySelector('video')!;
    await canPlay(video);
    expect(video.muted).toBe(true);
    expect(fake.paused).toBe(false);
    await tap('Activar sonido', fake);
    expect(video.muted).toBe(false);
    expect(screen.queryByRole('button', { name: 'Activar sonido' })).toBeNull();
    expect(document.activeElement).toBe(video);
    // Asked once: a later pause and "can play" (a seek by the child) does not restart it.
    fake.paused = true;
    await canPlay(video);
    expect(fake.play).toHaveBeenCalledTimes(2);
  });

  it('when nothing plays without a tap, "Ver el video" starts it with sound', async () => {
    const fake = fakeVideo({ everythingNeedsTap: true });
    withFakeMedia(fake);
    const { container } = render(<VideoPlayer url="https://videos.korvik.app/v.webm" onEnded={() => {}} />);
    const video = container.querySelector('video')!;
    await canPlay(video);
    expect(fake.paused).toBe(true);
    await tap('Ver el video', fake);
    expect(fake.paused).toBe(false);
    expect(video.muted).toBe(false);
    expect(screen.queryByRole('button', { name: 'Ver el video' })).toBeNull();
  });

  it('turning the sound on from the player controls removes the big button', async () => {
    const fake = fakeVideo({ soundNeedsTap: true });
    withFakeMedia(fake);
    const { container } = render(<VideoPlayer url="https://videos.korvik.app/v.webm" onEnded={() => {}} />);
    const video = container.querySelector('video')!;
    await canPlay(video);
    expect(screen.getByRole('button', { name: 'Activar sonido' })).toBeTruthy();
    video.muted = false;
    fireEvent(video, new Event('volumechange'));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.queryByRole('button', { name: 'Activar sonido' })).toBeNull();
  });
});
