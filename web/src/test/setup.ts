import { cleanup } from '@testing-library/preact';
import { afterAll, afterEach, vi } from 'vitest';

afterEach(() => {
  cleanup();
  delete window.__KORVIK__;
});

// Preact runs the effect cleanups of an unmounted tree after the next paint (an animation frame, or 100 ms at the
// latest). Let that happen before the file's environment is torn down, or it runs against a window that is gone
// (an intermittent "cancelAnimationFrame is not defined" on a loaded machine).
afterAll(() => {
  vi.useRealTimers();
  return new Promise<void>((resolve) => setTimeout(resolve, 150));
});
