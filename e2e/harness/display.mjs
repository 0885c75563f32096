// @ts-check
// A virtual X display (Xvfb, which picks its own free display number and reports it through
// -displayfd) with the openbox window manager, so that full-screen and always-on-top requests have
// someone to honour them.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);

function readDisplayNumber(stream, timeoutMs) {
  return new Promise((resolvePromise, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb no informó su número de pantalla')), timeoutMs);
    stream.on('data', (chunk) => {
      text += chunk;
      const match = /^(\d+)\n/.exec(text);
      if (match) {
        clearTimeout(timer);
        resolvePromise(Number(match[1]));
      }
    });
    stream.on('end', () => reject(new Error('Xvfb cerró -displayfd sin número de pantalla')));
  });
}

/** Answers { display, env, xvfb, openbox }; env holds DISPLAY and WEBKIT_DISABLE_DMABUF_RENDERER=1. */
export async function startDisplay(
  processes,
  { size = '1280x800x24', baseEnv = process.env, timeoutMs = 20_000 } = {},
) {
  const xvfb = processes.start(
    'xvfb',
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', size, '-nolisten', 'tcp', '-noreset'],
    {
      env: baseEnv,
      extraFds: ['pipe'],
    },
  );
  const number = await Promise.race([
    readDisplayNumber(xvfb.child.stdio[3], timeoutMs),
    xvfb.ready.then(() => new Promise(() => {})),
  ]);
  const display = `:${number}`;
  /** @type {NodeJS.ProcessEnv} */
  const env = { ...baseEnv, DISPLAY: display, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
  delete env.WAYLAND_DISPLAY;
  const openbox = processes.start('openbox', 'openbox', ['--sm-disable'], { env });
  // The window manager is up once it has claimed the root window's _NET_SUPPORTING_WM_CHECK.
  await waitFor(
    async () => {
      const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env });
      return /window id #/.test(stdout);
    },
    { timeoutMs, what: 'openbox en la pantalla virtual' },
  );
  return { display, env: { DISPLAY: display, WEBKIT_DISABLE_DMABUF_RENDERER: '1' }, xvfb, openbox };
}

/** A PNG of the whole virtual screen (ImageMagick's import), for artifacts. */
export async function screenshotDisplay(display, file) {
  await run('import', ['-display', display, '-window', 'root', file]);
  return file;
}
