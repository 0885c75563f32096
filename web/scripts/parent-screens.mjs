#!/usr/bin/env node
// Renders the parent area in headless Chromium with sample data and writes one screenshot per state.
// Usage: node web/scripts/parent-screens.mjs [output dir]   (default /tmp/parent-screens)
// Needs /usr/bin/chromium; playwright-core is a dev dependency of the web UI (PLAYWRIGHT_CORE_MODULE may point
// at another copy).
import { resolve } from 'node:path';
import { captureScenes } from './scenes.mjs';

const outDir = resolve(process.argv[2] ?? '/tmp/parent-screens');

// The page side: the screen over a scripted API whose answers depend on ?scene=.
const SCENE_SOURCE = `
import { h, render } from 'preact';
import '/src/ui/tokens.css';
import { ParentAreaView } from '/src/parent/ParentAreaView.tsx';
import * as wire from '/src/api/parse.ts';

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
// Answers are written as the service sends them and read by the REST client's own parsers.
const parsers = {
  listChildren: wire.parseChildrenList,
  listSessions: wire.parseSessions,
  getSessionAnalysis: wire.parseAnalysis,
  listTopics: wire.parseTopicsList,
  setLessonOfTheDay: wire.parseAgendaItem,
};
for (const [operation, call] of Object.entries(api)) {
  api[operation] = async (...args) => {
    const result = await call(...args);
    return result.ok ? { ok: true, data: parsers[operation](result.data) } : result;
  };
}

render(
  h(ParentAreaView, { displayName: 'Marta Pérez', email: 'marta.perez@example.com', idToken: 'token', onBack() {}, api }),
  document.getElementById('root'),
);
`;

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

await captureScenes({
  name: 'parent-screens',
  title: 'Modo padre',
  source: SCENE_SOURCE,
  outDir,
  scenes: SCENES,
  sceneOf: (name) => (name.startsWith('analysis') || name === 'no-ready-topics' ? 'family' : name),
  before: async (page, name) => {
    await page.getByRole('heading', { name: 'Tu familia' }).waitFor();
    if (!['loading', 'error', 'empty'].includes(name)) await page.getByRole('article').first().waitFor();
  },
});
