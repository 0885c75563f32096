// Screenshots of components over scripted services: a Vite dev server serves one page whose module is `source`
// (it reads ?scene= itself), headless Chromium visits it once per scene, and each scene's capture is written
// to `outDir/<scene>.png`. Used by lesson-screens.mjs and parent-screens.mjs.
import { mkdir } from 'node:fs/promises';
import { resolve } from 'node:path';
import { createServer } from 'vite';
import { CHROMIUM, HEADLESS_CHROMIUM_FLAGS } from './chromium.mjs';

const webDir = resolve(import.meta.dirname, '..');

/**
 * @param {object} options
 * @param {string} options.name  page name: served at /<name>.html, its module at /<name>-scene.js
 * @param {string} options.title  the page's title
 * @param {string} options.source  the page's module
 * @param {string} [options.head]  more of the page's head
 * @param {string} options.outDir
 * @param {Record<string, (page: any) => Promise<unknown>>} options.scenes  what to do on the page before each capture
 * @param {(name: string) => string} [options.sceneOf]  the ?scene= a capture loads (default its own name)
 * @param {(page: any, name: string) => Promise<unknown>} [options.before]  run after loading, before the scene's steps
 * @param {number} [options.settleMs]  wait before each capture
 */
export async function captureScenes({ name, title, source, head = '', outDir, scenes, sceneOf, before, settleMs }) {
  const { chromium } = await import(process.env.PLAYWRIGHT_CORE_MODULE ?? 'playwright-core');
  const moduleUrl = `/${name}-scene.js`;
  const page = `<!doctype html><html lang="es"><head><meta charset="UTF-8" /><title>${title}</title>${head}</head>
<body><div id="root"></div><script type="module" src="${moduleUrl}"></script></body></html>`;
  const plugin = {
    name,
    resolveId: (id) => (id === moduleUrl ? id : null),
    load: (id) => (id === moduleUrl ? source : null),
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        if (!req.url?.startsWith(`/${name}.html`)) return next();
        res.setHeader('Content-Type', 'text/html; charset=utf-8');
        res.end(page);
      });
    },
  };
  const server = await createServer({
    configFile: resolve(webDir, 'vite.config.ts'),
    root: webDir,
    logLevel: 'error',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    plugins: [plugin],
  });
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: [...HEADLESS_CHROMIUM_FLAGS] });
  const only = process.env.SCENES ? new Set(process.env.SCENES.split(',')) : null;
  try {
    await server.listen();
    const base = server.resolvedUrls?.local[0] ?? `http://127.0.0.1:${server.config.server.port}/`;
    await mkdir(outDir, { recursive: true });
    const tab = await browser.newPage({
      viewport: { width: 1024, height: 800 },
      locale: 'es-CO',
      timezoneId: 'America/Bogota',
    });
    tab.on('pageerror', (error) => console.error(`Error en la página: ${error.message}`));
    for (const [scene, act] of Object.entries(scenes)) {
      if (only && !only.has(scene)) continue;
      await tab.goto(new URL(`${name}.html?scene=${sceneOf ? sceneOf(scene) : scene}`, base).href);
      await before?.(tab, scene);
      await act(tab);
      if (settleMs) await tab.waitForTimeout(settleMs);
      const file = resolve(outDir, `${scene}.png`);
      await tab.screenshot({ path: file, fullPage: true });
      console.log(file);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}
