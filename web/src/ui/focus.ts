// Keyboard and screen-reader users must not be left on the page body when what they were on goes away: a new
// top-level screen, a new lesson card. Focus moves only when it was lost, so a screen that focuses a control of
// its own (a dialog's first field) keeps that choice.
import { useEffect } from 'preact/hooks';

/** How long a screen may take to show its heading (children loading, a lazy card) before giving up. */
const FIND_DEADLINE_MS = 3000;

function focusLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected;
}

/** Focuses `el`, first making it focusable by script when it is not (a heading, a card). */
export function focusTarget(el: HTMLElement): void {
  if (!el.hasAttribute('tabindex') && el.tabIndex < 0) el.tabIndex = -1;
  el.focus();
}

/**
 * Whenever `key` changes (and once at first), focuses what `find` returns, as soon as it exists, if focus is on
 * nothing at that moment. Retries on animation frames until the deadline, measured on the monotonic clock.
 */
export function useFocusWhenLost(key: unknown, find: () => HTMLElement | null): void {
  useEffect(() => {
    let frame = 0;
    const deadline = performance.now() + FIND_DEADLINE_MS;
    const attempt = () => {
      if (!focusLost()) return;
      const target = find();
      if (target) {
        focusTarget(target);
        return;
      }
      if (performance.now() < deadline) frame = requestAnimationFrame(attempt);
    };
    attempt();
    return () => cancelAnimationFrame(frame);
    // `find` is read afresh on every attempt; only a new key starts a new search.
  }, [key]);
}

/** The heading of the screen on show: its first h1. */
export const screenHeading = (): HTMLElement | null => document.querySelector<HTMLElement>('h1');

/** On every change of top-level screen, focus goes to the new screen's heading. */
export function useScreenFocus(screen: string): void {
  useFocusWhenLost(screen, screenHeading);
}
