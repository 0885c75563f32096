// @ts-check
// Short scripted lessons, one per part of the lesson screen, chosen per run with the voice setting `lesson`
// (control API or KORVIK_VOICE_LESSON). Each shows its cards one after another; a "hold" waits until the
// test says "next" (POST /__control/voice/next) so it can look at the card, or until enrichment_wait_ms.
import { GAME_CONFIGS, GAME_TYPES } from './games.js';
import { buildLesson, WATER_CYCLE_DIAGRAM } from './lesson-script.js';

const step = (index, total, title, visual_spec) => ({
  type: 'lesson_step',
  index,
  total,
  title,
  phase: 'explain',
  visual_spec,
});

/** Every kind of visual aid with each of its variants, including the extreme values the figures must contain. */
export const VISUAL_AID_STEPS = [
  [
    'Manzanas en fila',
    {
      kind: 'counting_objects',
      caption: 'Trece manzanas en fila',
      params: { object: 'apple', count: 13, layout: 'row' },
    },
  ],
  [
    'Estrellas en grupo',
    { kind: 'counting_objects', caption: 'Veinte estrellas', params: { object: 'star', count: 20, layout: 'grid' } },
  ],
  [
    'Cuadro de diez',
    { kind: 'counting_objects', caption: 'Siete bloques', params: { object: 'block', count: 7, layout: 'ten_frame' } },
  ],
  [
    'Recta con marcas afuera',
    {
      kind: 'number_line',
      caption: 'Del cero al diez, y más allá',
      params: { min: 0, max: 10, marks: [-5, 0, 5, 10, 250000], highlight: [250000] },
    },
  ],
  [
    'Barras con total',
    {
      kind: 'bar_model',
      caption: 'Partes más grandes que el total',
      params: { parts: [30, 50, 40], total: 60, labels: ['Rojas 🔴🔴🔴', 'Azules con un nombre larguísimo', 'Verdes'] },
    },
  ],
  [
    'Barras sin total',
    {
      kind: 'bar_model',
      caption: 'Muchas partes',
      params: { parts: Array.from({ length: 24 }, (_, i) => i + 1), total: null, labels: [] },
    },
  ],
  ['Círculo', { kind: 'shape', caption: '', params: { shape: 'circle', label: 'Círculo' } }],
  ['Cuadrado', { kind: 'shape', caption: '', params: { shape: 'square', label: 'Cuadrado' } }],
  ['Rectángulo', { kind: 'shape', caption: '', params: { shape: 'rect', label: 'Rectángulo' } }],
  ['Triángulo', { kind: 'shape', caption: '', params: { shape: 'triangle', label: 'Triángulo' } }],
  ['Diagrama de tres', WATER_CYCLE_DIAGRAM],
  [
    'Diagrama de seis',
    {
      kind: 'simple_diagram',
      caption: 'Nombres largos y emojis',
      params: {
        nodes: [
          '🌱🌿🌳🍎🌱🌿🌳🍎🌱🌿🌳🍎🌱',
          'Semilla',
          'Brote con hojas muy verdes',
          'Planta',
          'Flor',
          '👩‍👩‍👧‍👦'.repeat(13),
        ],
        edges: [
          [0, 1],
          [1, 2],
          [2, 3],
          [3, 4],
          [4, 5],
          [5, 0],
          [2, 9],
        ],
        cyclic: true,
      },
    },
  ],
  [
    'Imagen',
    {
      kind: 'labeled_image_placeholder',
      caption: 'Una pizza en dos partes iguales',
      params: { slot: 'pizza-mitades', alt: 'Una pizza cortada en dos mitades' },
    },
  ],
];

const QUIZ = [
  {
    q: '¿Cuánto es dos más dos?',
    options: ['Tres', 'Cuatro', 'Cinco'],
    answer_idx: 1,
    explanation: 'Dos más dos son cuatro.',
  },
  {
    q: '¿Cuántos lados tiene un cuadrado?',
    options: ['Tres', 'Cuatro', 'Seis'],
    answer_idx: 1,
    explanation: 'El cuadrado tiene cuatro lados iguales.',
  },
];

function enrichment(mediaBaseUrl, fields) {
  return { do: 'enrichment', message: { type: 'enrichment', step_index: 0, ...fields } };
}

const VARIANTS = {
  /** The five declarative games, one after another. */
  games: ({ mediaBaseUrl }) => [
    { do: 'speak', text: '¡A jugar!' },
    ...GAME_TYPES.map((type) =>
      enrichment(mediaBaseUrl, {
        kind: 'game',
        asset_id: `juego-${type}`,
        title: '',
        url: `${mediaBaseUrl}/media/juego-fracciones.html`,
        engine: 'declarative',
        config: GAME_CONFIGS[type],
      }),
    ),
  ],
  /** The embedded game, an invalid game configuration and an unavailable address (both fall back), the real video. */
  content: ({ mediaBaseUrl }) => [
    { do: 'speak', text: 'Mira esto.' },
    enrichment(mediaBaseUrl, {
      kind: 'game',
      asset_id: 'juego-incrustado',
      title: 'Juego de fracciones',
      url: `${mediaBaseUrl}/media/juego-fracciones.html`,
    }),
    enrichment(mediaBaseUrl, {
      kind: 'game',
      asset_id: 'juego-config-invalida',
      title: 'Juego que se muestra por su dirección',
      url: `${mediaBaseUrl}/media/juego-fracciones.html`,
      engine: 'declarative',
      config: { ...GAME_CONFIGS['drag-drop'], max_attempts_per_round: 6 },
    }),
    enrichment(mediaBaseUrl, {
      kind: 'game',
      asset_id: 'juego-no-disponible',
      title: '',
      url: 'korvik-juegos:no-disponible',
    }),
    enrichment(mediaBaseUrl, {
      kind: 'video',
      asset_id: 'video-fracciones-webm',
      title: 'Fracciones en la cocina',
      url: `${mediaBaseUrl}/media/video-fracciones.webm`,
    }),
  ],
  /** Every kind of visual aid and variant, one lesson step each. */
  visual_aids: () =>
    VISUAL_AID_STEPS.flatMap(([title, spec], index) => [
      { do: 'send', message: step(index, VISUAL_AID_STEPS.length, title, spec) },
      { do: 'hold' },
    ]),
  /** The pause message while the lesson goes on, then an error from the service that ends it. */
  messages: () => [
    { do: 'send', message: step(0, 1, 'Una pausa', VISUAL_AID_STEPS[0][1]) },
    { do: 'speak', text: 'Hagamos una pausa.' },
    { do: 'send', message: { type: 'korvik_paused' } },
    { do: 'hold' },
    { do: 'send', message: { type: 'error', detail: 'servicio_no_disponible' } },
    { do: 'hold' },
  ],
  /** A quiz the child answers (one wrong answer expected), then each of the three summary texts in turn. */
  quiz: () => [
    { do: 'speak', text: '¡Hora del quiz!' },
    { do: 'quiz', questions: QUIZ, holdAfterFeedback: true },
    { do: 'wrap_up', steps: 1 },
    { do: 'hold' },
    { do: 'send', message: { type: 'wrap_up', steps_completed: 3, quiz_score: 2, quiz_total: 2 } },
    { do: 'hold' },
    { do: 'send', message: { type: 'wrap_up', steps_completed: 0, quiz_score: 0, quiz_total: 2 } },
    { do: 'hold' },
    { do: 'close' },
  ],
};

export const LESSON_VARIANTS = ['full', ...Object.keys(VARIANTS)];

/** The actions of lesson `variant` ("full" is the whole scripted lesson). */
export function buildLessonVariant(variant, context) {
  const build = VARIANTS[variant];
  return build ? build(context) : buildLesson(context);
}
