#!/usr/bin/env node
// Renders the child home, the lesson screen, the lesson cards and the declarative games in headless Chromium over
// scripted services, and writes one screenshot per scene.
// Usage: node web/scripts/lesson-screens.mjs [output dir]   (default /tmp/lesson-screens)
// Needs /usr/bin/chromium; playwright-core is a dev dependency of the web UI (PLAYWRIGHT_CORE_MODULE may point
// at another copy).
/* global window -- the page functions below run inside the browser */
import { resolve } from 'node:path';
import { captureScenes } from './scenes.mjs';

const outDir = resolve(process.argv[2] ?? '/tmp/lesson-screens');

// The page side. Home scenes run the real screen over a scripted REST API, a scripted voice link (the test drives
// it through window.__voice), a silent host and a painted camera; gallery scenes render cards directly.
const SCENE_SOURCE = `
import { h, render, Fragment } from 'preact';
import '/src/ui/tokens.css';
import '/src/lesson/lesson.css';
import '/src/games/games.css';
import { ChildHomeScreen } from '/src/home/ChildHome.tsx';
import { LessonStepCard } from '/src/lesson/LessonStepCard.tsx';
import { StageView } from '/src/lesson/StageView.tsx';
import * as fixtures from '/src/games/fixtures.ts';

const scene = new URLSearchParams(location.search).get('scene') ?? 'home-ready';
const never = () => new Promise(() => {});
const ok = (data) => Promise.resolve({ ok: true, data });
const child = (id, name) => ({ id, name, grade_level: 3, school_profile_id: null, school_name: null, avatar_url: null, active_brains: [] });

class PageSocket {
  constructor(url) {
    this.url = url; this.readyState = 0; this.binaryType = 'blob';
    this.onopen = this.onmessage = this.onclose = this.onerror = null;
    window.__voice = this;
    setTimeout(() => { this.readyState = 1; this.onopen?.({}); }, 10);
  }
  send() {}
  close(code) { this.readyState = 3; setTimeout(() => this.onclose?.({ code: code ?? 1000 }), 0); }
  push(message) { this.onmessage?.({ data: JSON.stringify(message) }); }
}

function paintedCamera() {
  const canvas = document.createElement('canvas');
  canvas.width = 640; canvas.height = 480;
  const ctx = canvas.getContext('2d');
  const gradient = ctx.createLinearGradient(0, 0, 640, 480);
  gradient.addColorStop(0, '#f6d365'); gradient.addColorStop(1, '#fda085');
  ctx.fillStyle = gradient; ctx.fillRect(0, 0, 640, 480);
  ctx.font = '220px sans-serif'; ctx.textAlign = 'center'; ctx.fillText('🙂', 320, 320);
  return canvas.captureStream(5);
}

const children = scene === 'home-one' ? [child('c1', 'Valentina Ríos')] : [child('c1', 'Valentina Ríos'), child('c2', 'Mateo'), child('c3', 'Sara Lucía')];
const api = {
  listChildren: scene === 'home-loading' ? never
    : scene === 'home-empty' ? () => ok({ children: [] })
    : scene === 'home-error' ? () => Promise.resolve({ ok: false, error: { kind: 'unknown', status: 500, message: 'x' } })
    : () => ok({ children }),
  generateHandoff: () => ok({ handoff_code: 'ABCD1234', expires_at: '' }),
  exchangeHandoff: () => Promise.resolve({ nombre: 'Valentina', child_id: 'c1', session_token: 'tok' }),
  apiBaseUrl: () => 'http://127.0.0.1:8787',
};
const services = {
  api,
  clock: { now: () => Date.now(), setInterval: (fn, ms) => setInterval(fn, ms), clearInterval: (t) => clearInterval(t) },
  voice: {
    createSocket: (url) => new PageSocket(url),
    createAudioOutput: () => null,
    monotonicNow: () => performance.now(),
    wallNow: () => Date.now(),
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (t) => clearTimeout(t),
  },
  mic: { invoke: () => Promise.resolve(null), listen: () => Promise.resolve(() => {}) },
  camera: {
    getUserMedia: () => scene === 'lesson-camera-off'
      ? Promise.reject(Object.assign(new Error('no'), { name: 'NotAllowedError' }))
      : Promise.resolve(paintedCamera()),
    createSurface: () => ({ snapshot: () => 'data:image/jpeg;base64,' }),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (t) => clearInterval(t),
  },
};

const spec = (kind, params, caption = '') => ({ kind, caption, params });
const step = (index, total, title, visual, phase = 'explain', check = null) =>
  ({ index, total, title, phase, visual_spec: visual, check_question: check });
const galleries = {
  'visuals-1': [
    step(0, 5, 'Contemos manzanas', spec('counting_objects', { object: 'apple', count: 13, layout: 'ten_frame' }, 'Trece manzanas: el cuadro muestra diez')),
    step(1, 5, 'En fila', spec('counting_objects', { object: 'star', count: 13, layout: 'row' })),
    step(2, 5, 'En grupo', spec('counting_objects', { object: 'block', count: 7, layout: 'grid' }, 'Siete bloques')),
  ],
  'visuals-2': [
    step(3, 5, 'La recta', spec('number_line', { min: 0, max: 10, marks: [0, 2, 4, 5, 6, 8, 10], highlight: [5] }, '5 está en la mitad')),
    step(4, 5, 'Barras', spec('bar_model', { parts: [3, 5], total: 8, labels: ['Ana', 'Luis'] }, '3 + 5 = 8')),
    step(4, 5, 'Barras sin total', spec('bar_model', { parts: [0, 0], total: null, labels: [] })),
  ],
  'visuals-3': [
    step(0, 3, 'Figuras', spec('shape', { shape: 'triangle', label: 'Triángulo' })),
    step(1, 3, 'Ciclo', spec('simple_diagram', { nodes: ['Evaporación', 'Condensación', 'Precipitación', 'Escorrentía'], edges: [[0, 1], [1, 2], [2, 3], [3, 0], [1, 7]], cyclic: true })),
    step(1, 3, 'Tres pasos', spec('simple_diagram', { nodes: ['Semilla', 'Brote', 'Planta'], edges: [[0, 1], [1, 2]], cyclic: false })),
    step(2, 3, 'Imagen', spec('labeled_image_placeholder', { slot: 'agua', alt: 'El ciclo del agua' }),
      'check', { q: '¿Qué viene después de la lluvia?', options: ['El sol', 'Los ríos', 'Las nubes', 'La nieve'], answer_idx: 1, explanation: '' }),
  ],
};

const noop = () => {};
const enrichment = (config, extra = {}) => ({ type: 'enrichment', kind: 'game', asset_id: 'g', title: 'Juego de fracciones', url: 'https://juegos.korvik.app/x', step_index: 1, engine: 'declarative', config, ...extra });
const stages = {
  'game-shade': { stage: 'enrichment', enrichment: enrichment(fixtures.shadeConfig) },
  'game-selection': { stage: 'enrichment', enrichment: enrichment(fixtures.selectionConfig) },
  'game-order': { stage: 'enrichment', enrichment: enrichment(fixtures.orderConfig) },
  'game-classify': { stage: 'enrichment', enrichment: enrichment(fixtures.classifyConfig) },
  'game-match': { stage: 'enrichment', enrichment: enrichment(fixtures.matchConfig) },
  'enrichment-unavailable': { stage: 'enrichment', enrichment: { type: 'enrichment', kind: 'video', asset_id: 'v', title: '', url: 'ftp://x', step_index: 0 } },
  'quiz': { stage: 'quiz', total: 3, question: { type: 'evaluation_question', index: 1, total: 3, q: '¿Cuánto es 7 + 5?', options: ['10', '12', '13', '11'] },
    feedback: { type: 'evaluation_feedback', index: 1, correct: false, answer_idx: 1, explanation: '7 + 5 = 12: cuenta 5 más desde el 7.' } },
  'summary': { stage: 'wrap_up', wrapUp: { type: 'wrap_up', steps_completed: 5, quiz_score: 2, quiz_total: 3 } },
};

const root = document.getElementById('root');
const column = (children) => h('div', { style: { maxWidth: '760px', margin: '0 auto', padding: '32px 24px', display: 'flex', flexDirection: 'column', gap: '24px', background: 'var(--korvik-bg)', minHeight: '100vh', boxSizing: 'border-box' } }, children);
if (galleries[scene]) {
  render(column(galleries[scene].map((s) => h(LessonStepCard, { step: s }))), root);
} else if (stages[scene]) {
  render(column(h(StageView, { stage: stages[scene], sendEnrichmentDone: noop, sendEvaluationAnswer: noop })), root);
} else {
  render(h(ChildHomeScreen, { displayName: 'Marta Pérez', kidSafeMode: 'strict', onExitRequest: noop, services }), root);
}
`;

const push = (page, message) => page.evaluate((m) => window.__voice.push(m), message);

async function startLesson(page) {
  await page.getByRole('button', { name: '¡Sí, vamos!' }).click();
  await page.waitForFunction(() => window.__voice?.readyState === 1);
  await push(page, { type: 'session_ready', session_id: 's1' });
  await page.getByRole('button', { name: 'Terminar' }).waitFor();
}

async function chat(page) {
  await push(page, { type: 'transcription', text: 'Hola Korvik, quiero aprender a contar' });
  await push(page, {
    type: 'turn_complete',
    text: '¡Hola Valentina! Hoy vamos a contar manzanas juntas. ¿Cuántas ves en el cuadro?',
  });
  await push(page, { type: 'transcription', text: 'Veo diez' });
}

// What to do on each scene's page before the screenshot, by accessible names.
const SCENES = {
  'home-loading': async (page) => page.getByText('Cargando...').waitFor(),
  'home-empty': async (page) => page.getByText('Aún no hay un perfil de estudiante').waitFor(),
  'home-error': async (page) => page.getByRole('alert').waitFor(),
  'home-one': async (page) => page.getByRole('button', { name: '¡Sí, vamos!' }).waitFor(),
  'home-ready': async (page) => {
    await page.getByRole('radio', { name: 'Ferra' }).click();
  },
  'lesson-starting': async (page) => {
    await page.getByRole('button', { name: '¡Sí, vamos!' }).click();
    await page.getByText('Preparando tu clase...').waitFor();
  },
  'lesson-step': async (page) => {
    await startLesson(page);
    await push(page, {
      type: 'lesson_step',
      index: 1,
      total: 5,
      title: 'Contemos manzanas',
      phase: 'check',
      visual_spec: {
        kind: 'counting_objects',
        caption: 'Cuenta con Korvik',
        params: { object: 'apple', count: 8, layout: 'ten_frame' },
      },
      check_question: {
        q: '¿Cuántas manzanas hay?',
        options: ['6', '7', '8', '9'],
        answer_idx: 2,
        explanation: 'Hay 8.',
      },
    });
    await push(page, { type: 'retrieve_tier_used', tiers: ['public', 'school'] });
    await chat(page);
    await page.getByRole('region', { name: 'Paso 2 de 5' }).waitFor();
    await page.waitForTimeout(300);
  },
  'lesson-speaking': async (page) => {
    await startLesson(page);
    await page.evaluate(() => window.__voice.onmessage({ data: new ArrayBuffer(4) }));
    await page.getByText('Korvik está hablando...').waitFor();
    await page.getByRole('button', { name: 'Silenciar micrófono' }).click();
    await page.waitForTimeout(300);
  },
  'lesson-camera-off': async (page) => {
    await startLesson(page);
    await page.getByText('Korvik no puede verte').waitFor();
  },
  'lesson-game': async (page) => {
    await startLesson(page);
    await push(page, {
      type: 'enrichment',
      kind: 'game',
      asset_id: 'g1',
      title: 'Fracciones con pizza',
      url: 'https://juegos.korvik.app/f',
      step_index: 2,
      engine: 'declarative',
      config: {
        type: 'drag-drop',
        instructions_es: 'Toca las porciones para sombrearlas.',
        max_attempts_per_round: 2,
        feedback_correct_es: '¡Excelente!',
        feedback_retry_es: 'Cuenta otra vez las porciones.',
        rounds: [
          {
            prompt_es: 'Sombrea 3/8 de la pizza',
            whole_parts: 8,
            target_shaded: 3,
            explanation_es: 'Tres de ocho porciones.',
          },
        ],
      },
    });
    for (const k of [1, 2, 3]) await page.getByRole('button', { name: `Porción ${k} de 8, sin sombrear` }).click();
    await page.getByRole('button', { name: 'Comprobar' }).click();
  },
  'lesson-quiz': async (page) => {
    await startLesson(page);
    await push(page, { type: 'evaluation_start', total: 3 });
    await push(page, {
      type: 'evaluation_question',
      index: 0,
      total: 3,
      q: '¿Cuánto es 4 + 4?',
      options: ['6', '8', '9', '7'],
    });
    await page.getByRole('radio', { name: '8' }).click();
    await page.getByText('Korvik está revisando…').waitFor();
  },
  'lesson-summary': async (page) => {
    await startLesson(page);
    await push(page, { type: 'wrap_up', steps_completed: 5, quiz_score: 3, quiz_total: 3 });
    await page.getByText('¡Terminaste la clase!').waitFor();
  },
  'visuals-1': async () => {},
  'visuals-2': async () => {},
  'visuals-3': async () => {},
  'game-shade': async (page) => {
    await page.getByRole('button', { name: 'Porción 1 de 4, sin sombrear' }).click();
    await page.getByRole('button', { name: 'Porción 2 de 4, sin sombrear' }).click();
    await page.getByRole('button', { name: 'Comprobar' }).click();
  },
  'game-selection': async (page) => {
    await page.getByRole('button', { name: '4' }).click();
    await page.getByRole('button', { name: 'Comprobar' }).click();
  },
  'game-order': async (page) => {
    await page.getByRole('button', { name: 'Bajar 3' }).click();
  },
  'game-classify': async (page) => {
    await page.getByRole('button', { name: '2', exact: true }).click();
    await page.getByRole('button', { name: 'Poner en Pares' }).click();
    await page.getByRole('button', { name: '3', exact: true }).click();
  },
  'game-match': async (page) => {
    await page.getByRole('button', { name: 'Une: Perro' }).click();
    await page.getByRole('button', { name: 'Con: Ladra' }).click();
    await page.getByRole('button', { name: 'Une: Gato' }).click();
    await page.getByRole('button', { name: 'Con: Muge' }).click();
    await page.getByRole('button', { name: 'Une: Vaca' }).click();
  },
  'game-match-done': async (page) => {
    const pairs = [
      ['Perro', 'Ladra'],
      ['Gato', 'Muge'],
      ['Vaca', 'Maúlla'],
      ['Pato', 'Grazna'],
      ['Oveja', 'Bala'],
      ['León', 'Ruge'],
    ];
    for (const attempt of [0, 1]) {
      for (const [l, r] of pairs) {
        await page.getByRole('button', { name: `Une: ${l}` }).click();
        await page.getByRole('button', { name: `Con: ${r}` }).click();
      }
      await page.getByRole('button', { name: 'Comprobar' }).click();
      if (attempt === 0) for (const [, r] of pairs) await page.getByRole('button', { name: `Con: ${r}` }).click();
    }
    await page.getByText('¡Casi! Sigue intentando.').waitFor();
  },
  'enrichment-unavailable': async () => {},
  quiz: async () => {},
  summary: async () => {},
};

await captureScenes({
  name: 'lesson-screens',
  title: 'Clase',
  head: '<style>body{margin:0;background:var(--korvik-bg)}</style>',
  source: SCENE_SOURCE,
  outDir,
  scenes: SCENES,
  sceneOf: (name) =>
    name === 'game-match-done'
      ? 'game-match'
      : name.startsWith('lesson-') && name !== 'lesson-camera-off'
        ? 'home-one'
        : name,
  settleMs: 150,
});
