#!/usr/bin/env node
// Renders the parent area in headless Chromium with sample data and writes one screenshot per state.
// Usage: node web/scripts/parent-screens.mjs [output dir]   (default /tmp/parent-screens)
// Needs playwright-core (PLAYWRIGHT_CORE_MODULE may point at an installed copy) and /usr/bin/chromium.
import { mkdir } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(process.argv[2] ?? '/tmp/parent-screens');
const { chromium } = await import(process.env.PLAYWRIGHT_CORE_MODULE ?? 'playwright-core');

const SCENE_URL = '/parent-screens-scene.js';

// The page side: the screen over a scripted API whose answers depend on ?scene=.
const SCENE_SOURCE = `
import { h, render } from 'preact';
import '/src/ui/tokens.css';
import { ParentAreaView } from '/src/parent/ParentAreaView.tsx';

const scene = new URLSearchParams(location.search).get('scene') ?? 'family';
const never = () => new Promise(() => {});
const ok = (data) => Promise.resolve({ ok: true, data });
const fail = (message, status = 500) => Promise.resolve({ ok: false, error: { kind: 'unknown', status, message } });

const children = [
  { id: 'c1', name: 'Valentina Ríos Castaño', grade_level: 3, school_name: 'Colegio Los Andes',
    active_brains: ['public', 'school', 'family'] },
  { id: 'c2', name: 'mateo', grade_level: 12, school_name: null, active_brains: [] },
];
const sessions = {
  c1: [
    { id: 's1', status: 'completed', started_at: '2026-03-02T21:00:00Z', duration_s: 2100 },
    { id: 's2', status: 'interrupted', started_at: '2026-02-27T20:30:00Z', duration_s: 89 },
    { id: 's3', status: 'pausada', started_at: 'ayer en la tarde', duration_s: 0 },
  ],
  c2: [],
};
const analysis = {
  summary: 'Valentina repasó las fracciones con ejemplos de pizzas y comparó medios con cuartos. Al final resolvió sola dos problemas.',
  sentiment: 'entusiasmado', sentiment_rationale: 'Hizo preguntas por su cuenta y pidió otro ejercicio al terminar.',
  engagement: 'alto', topics: ['Fracciones', 'Comparar fracciones'], interests: ['Cocina', 'Planetas'],
  difficulties: ['Fracciones con distinto denominador'],
  evaluation_result: { items_total: 4, items_correct: 2, skipped: 1, per_item: [
    { index: 0, prompt: '¿Qué es más grande, 1/2 o 1/4?', correct: true },
    { index: 1, prompt: '¿Cuántos cuartos caben en una mitad?', correct: true },
    { index: 2, prompt: '¿Cuánto es 1/3 + 1/6?', correct: false },
    { index: 3, prompt: '¿Cuánto es 3/4 - 1/4?', correct: null },
  ] },
};
const topics = [
  { subject: 'math', slug: 'multiplicacion', name: { es: 'Multiplicación' }, status: { grounded: false }, display_order: 1 },
  { subject: 'math', slug: 'division-con-residuo-y-problemas-de-reparto-equitativo', name: {}, status: { grounded: false }, display_order: 2 },
  { subject: 'math', slug: 'fracciones', name: { es: 'Fracciones: medios, tercios y cuartos con ejemplos de la vida diaria, recetas de cocina y repartos entre amigos' }, status: { grounded: true }, display_order: 3 },
  { subject: 'science', slug: 'planetas', name: { es: 'Los planetas' }, status: { grounded: true }, display_order: 4 },
];

const api = {
  listChildren: () => ok({ children }),
  listSessions: (id) => ok(sessions[id] ?? []),
  getSessionAnalysis: (id) => (id === 's1' ? ok(analysis) : id === 's2' ? ok(null) : fail('Algo no salió bien.')),
  listTopics: (id) => ok({ topics: id === 'c2' ? topics.filter((topic) => !topic.status.grounded) : topics }),
  setLessonOfTheDay: (childId, req) => ok({ id: 'a1', child_id: childId, title: req.title, status: 'pending' }),
};
const overrides = {
  loading: { listChildren: never },
  error: { listChildren: () => fail('Algo no salió bien. Intenta de nuevo en un momento.') },
  empty: { listChildren: () => ok({ children: [] }) },
  failures: {
    listSessions: () => fail(''),
    listTopics: () => fail('Sin conexión. Revisa tu red e intenta de nuevo.'),
  },
  saving: { setLessonOfTheDay: never },
  odd: {
    listChildren: () => ok({ children: [{ name: null, grade_level: 'x', active_brains: ['galaxia'] }, { id: 'c1', name: '   ' }] }),
    listTopics: () => ok({ topics: [{ slug: 'sin-nombre' }] }),
  },
};
Object.assign(api, overrides[scene]);

render(
  h(ParentAreaView, { displayName: 'Marta Pérez', email: 'marta.perez@example.com', idToken: 'token', onBack() {}, api }),
  document.getElementById('root'),
);
`;

const PAGE = `<!doctype html><html lang="es"><head><meta charset="UTF-8" /><title>Modo padre</title></head>
<body><div id="root"></div><script type="module" src="${SCENE_URL}"></script></body></html>`;

const scenesPlugin = {
  name: 'parent-screens',
  resolveId: (id) => (id === SCENE_URL ? id : null),
  load: (id) => (id === SCENE_URL ? SCENE_SOURCE : null),
  configureServer(server) {
    server.middlewares.use((req, res, next) => {
      if (!req.url?.startsWith('/parent-screens.html')) return next();
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end(PAGE);
    });
  },
};

// What to do on each scene's page before the screenshot, by accessible names.
const SCENES = {
  loading: async () => {},
  error: async () => {},
  empty: async () => {},
  family: async () => {},
  analysis: async (page) => {
    await page.getByRole('button', { name: /Completada/ }).click();
    await page.getByText('Repaso de la clase').first().waitFor();
  },
  'analysis-none': async (page) => {
    await page.getByRole('button', { name: /Interrumpida/ }).click();
    await page.getByText('El análisis de esta sesión aún no está disponible.').waitFor();
  },
  'analysis-error': async (page) => {
    await page.getByRole('button', { name: /pausada/ }).click();
    await page.getByRole('alert').waitFor();
  },
  picker: async (page) => {
    await page.getByRole('button', { name: 'Fijar la clase de hoy de Valentina Ríos Castaño' }).click();
    await page.getByText('Elige el tema de hoy').waitFor();
  },
  saving: async (page) => {
    await page.getByRole('button', { name: 'Fijar la clase de hoy de Valentina Ríos Castaño' }).click();
    await page.getByRole('button', { name: /Los planetas/ }).click();
    await page.getByText('Fijando "Los planetas"...').waitFor();
  },
  done: async (page) => {
    await page.getByRole('button', { name: 'Fijar la clase de hoy de Valentina Ríos Castaño' }).click();
    await page.getByRole('button', { name: /Fracciones/ }).click();
    await page.getByText('Cambiar tema').waitFor();
  },
  'no-ready-topics': async (page) => {
    await page.getByRole('button', { name: 'Fijar la clase de hoy de mateo' }).click();
    await page.getByText('Aún no hay temas listos para este grado. Estamos preparando el material.').waitFor();
  },
  failures: async (page) => {
    await page.getByRole('button', { name: 'Fijar la clase de hoy de mateo' }).click();
    await page.getByText('Sin conexión. Revisa tu red e intenta de nuevo.').waitFor();
  },
  odd: async (page) => {
    // The child without an id cannot be asked about; the other one lists a topic without a name.
    const pickers = page.getByRole('button', { name: /^Fijar la clase de hoy de/ });
    await pickers.first().click();
    await pickers.first().click();
    await page.getByText('Algo no salió bien.').waitFor();
    await page.getByText('Aún no hay temas listos').waitFor();
  },
};

const server = await createServer({
  configFile: resolve(webDir, 'vite.config.ts'),
  root: webDir,
  logLevel: 'error',
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  plugins: [scenesPlugin],
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
});
try {
  await server.listen();
  const base = server.resolvedUrls?.local[0] ?? `http://127.0.0.1:${server.config.server.port}/`;
  await mkdir(outDir, { recursive: true });
  const page = await browser.newPage({
    viewport: { width: 1024, height: 800 },
    locale: 'es-CO',
    timezoneId: 'America/Bogota',
  });
  page.on('pageerror', (error) => console.error(`Error en la página: ${error.message}`));
  for (const [name, act] of Object.entries(SCENES)) {
    const scene = name.startsWith('analysis') || name === 'no-ready-topics' ? 'family' : name;
    await page.goto(new URL(`parent-screens.html?scene=${scene}`, base).href);
    await page.getByRole('heading', { name: 'Tu familia' }).waitFor();
    if (!['loading', 'error', 'empty'].includes(name)) await page.getByRole('article').first().waitFor();
    await act(page);
    const file = resolve(outDir, `${name}.png`);
    await page.screenshot({ path: file, fullPage: true });
    console.log(file);
  }
} finally {
  await browser.close();
  await server.close();
}
