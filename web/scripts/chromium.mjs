// The Chromium used by the screenshot scripts and the start-up benchmark, and the flags that keep it quiet:
// no sandbox (it runs as root in CI), no GPU, and none of its own network traffic or first-run screens.
export const CHROMIUM = '/usr/bin/chromium';

export const QUIET_CHROMIUM_FLAGS = Object.freeze([
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]);

export const HEADLESS_CHROMIUM_FLAGS = Object.freeze(['--headless', ...QUIET_CHROMIUM_FLAGS]);
