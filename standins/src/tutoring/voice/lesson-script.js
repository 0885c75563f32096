// @ts-check
// The scripted lesson the voice link holds: a greeting, six lesson steps (one per kind of visual aid,
// each explained and then checked with a question the child answers aloud), a declarative game, a
// video, a three-question quiz answered by tapping, and the closing summary.
import { GAME_CONFIGS } from './games.js';

/** Three nodes in a cycle: the full lesson's diagram, also one of the visual-aid variants. */
export const WATER_CYCLE_DIAGRAM = {
  kind: 'simple_diagram',
  caption: 'El agua da vueltas',
  params: {
    nodes: ['Evaporación', 'Condensación', 'Precipitación'],
    edges: [
      [0, 1],
      [1, 2],
      [2, 0],
    ],
    cyclic: true,
  },
};

export const LESSON_STEPS = [
  {
    title: 'Contemos manzanas',
    visual_spec: {
      kind: 'counting_objects',
      caption: 'Tres manzanas en fila',
      params: { object: 'apple', count: 3, layout: 'row' },
    },
    explain: 'Mira. Aquí hay tres manzanas: una, dos y tres.',
    check_question: {
      q: '¿Cuántas manzanas ves?',
      options: ['Dos', 'Tres', 'Cuatro', 'Cinco'],
      answer_idx: 1,
      explanation: 'Contamos una, dos, tres: son tres manzanas.',
    },
    heard: 'Tres manzanas.',
  },
  {
    title: 'La recta numérica',
    visual_spec: {
      kind: 'number_line',
      caption: 'Del cero al diez',
      params: { min: 0, max: 10, marks: [0, 2, 4, 6, 8, 10], highlight: [6] },
    },
    explain: 'En la recta numérica, el seis está entre el cuatro y el ocho.',
    check_question: {
      q: '¿Qué número está resaltado?',
      options: ['Cuatro', 'Seis', 'Ocho', 'Diez'],
      answer_idx: 1,
      explanation: 'El número resaltado es el seis.',
    },
    heard: 'El seis.',
  },
  {
    title: 'Juntemos canicas',
    visual_spec: {
      kind: 'bar_model',
      caption: 'Canicas rojas y azules',
      params: { parts: [3, 5], total: 8, labels: ['3 rojas', '5 azules'] },
    },
    explain: 'Tres canicas rojas y cinco azules hacen ocho canicas.',
    check_question: {
      q: '¿Cuántas canicas hay en total?',
      options: ['Seis', 'Siete', 'Ocho', 'Nueve'],
      answer_idx: 2,
      explanation: 'Tres más cinco son ocho.',
    },
    heard: 'Ocho canicas.',
  },
  {
    title: 'Figuras',
    visual_spec: { kind: 'shape', caption: 'Un triángulo', params: { shape: 'triangle', label: 'Triángulo' } },
    explain: 'El triángulo tiene tres lados y tres esquinas.',
    check_question: {
      q: '¿Cuántos lados tiene un triángulo?',
      options: ['Tres', 'Cuatro', 'Cinco', 'Seis'],
      answer_idx: 0,
      explanation: 'Tri quiere decir tres: tres lados.',
    },
    heard: 'Tres lados.',
  },
  {
    title: 'El ciclo del agua',
    visual_spec: WATER_CYCLE_DIAGRAM,
    explain: 'El agua sube, forma nubes y vuelve a caer como lluvia.',
    check_question: {
      q: '¿Qué pasa después de la condensación?',
      options: ['Evaporación', 'Precipitación', 'Congelación', 'Nada'],
      answer_idx: 1,
      explanation: 'Después de formar nubes, el agua cae: es la precipitación.',
    },
    heard: 'Llueve.',
  },
  {
    title: 'Mitades',
    visual_spec: {
      kind: 'labeled_image_placeholder',
      caption: 'Una pizza en dos partes iguales',
      params: { slot: 'pizza-mitades', alt: 'Una pizza cortada en dos mitades' },
    },
    explain: 'Si cortamos una pizza en dos partes iguales, cada parte es una mitad.',
    check_question: {
      q: '¿Cuántas mitades forman una pizza entera?',
      options: ['Una', 'Dos', 'Tres', 'Cuatro'],
      answer_idx: 1,
      explanation: 'Dos mitades forman un entero.',
    },
    heard: 'Dos mitades.',
  },
];

export const QUIZ = [
  {
    q: '¿Cuánto es tres más cinco?',
    options: ['Siete', 'Ocho', 'Nueve'],
    answer_idx: 1,
    explanation: 'Tres más cinco son ocho.',
  },
  {
    q: '¿Cuántas esquinas tiene un triángulo?',
    options: ['Dos', 'Tres', 'Cuatro'],
    answer_idx: 1,
    explanation: 'El triángulo tiene tres esquinas.',
  },
  {
    q: '¿Qué fracción es una mitad?',
    options: ['1/2', '1/3', '1/4'],
    answer_idx: 0,
    explanation: 'Una mitad se escribe 1/2.',
  },
];

/** @typedef {{ do: string, [field: string]: any }} LessonAction */

/**
 * The lesson as a list of actions for the runner:
 * send (a text message), speak (tutor audio then turn_complete), listen (wait for the child's
 * utterance, then a transcription), enrichment (send it, wait for enrichment_done), quiz, wrap_up, close.
 */
export function buildLesson({ childName, agendaTitle, tiers, mediaBaseUrl, gameType = 'drag-drop' }) {
  const first = String(childName ?? '').split(/\s+/)[0] || 'amig@';
  const topic = agendaTitle ? `Hoy abrimos con ${agendaTitle}.` : 'Hoy vamos a contar, medir y descubrir.';
  /** @type {LessonAction[]} */
  const actions = [
    { do: 'speak', text: `¡Hola, ${first}! Soy Korvik. ${topic}` },
    { do: 'listen', heard: '¡Hola, Korvik!' },
    { do: 'send', message: { type: 'retrieve_tier_used', tiers: tiers?.length ? tiers : ['public'] } },
  ];
  LESSON_STEPS.forEach((step, index) => {
    const base = {
      type: 'lesson_step',
      index,
      total: LESSON_STEPS.length,
      title: step.title,
      visual_spec: step.visual_spec,
    };
    actions.push({ do: 'send', message: { ...base, phase: 'explain' } });
    actions.push({ do: 'speak', text: step.explain });
    actions.push({ do: 'send', message: { ...base, phase: 'check', check_question: step.check_question } });
    actions.push({ do: 'speak', text: step.check_question.q });
    actions.push({ do: 'listen', heard: step.heard, praise: '¡Muy bien!', nudge: 'Sigamos juntos.' });
  });
  const config = GAME_CONFIGS[gameType] ?? GAME_CONFIGS['drag-drop'];
  actions.push({ do: 'speak', text: '¡Ahora a jugar!' });
  actions.push({
    do: 'enrichment',
    message: {
      type: 'enrichment',
      kind: 'game',
      asset_id: `juego-${config.type}-01`,
      title: 'Juego de fracciones',
      url: `${mediaBaseUrl}/media/juego-fracciones.html`,
      step_index: LESSON_STEPS.length - 1,
      engine: 'declarative',
      config,
    },
  });
  actions.push({ do: 'speak', text: 'Ahora mira este video.' });
  actions.push({
    do: 'enrichment',
    message: {
      type: 'enrichment',
      kind: 'video',
      asset_id: 'video-fracciones-01',
      title: 'Fracciones en la cocina',
      url: `${mediaBaseUrl}/media/video-fracciones.webm`,
      step_index: LESSON_STEPS.length - 1,
    },
  });
  actions.push({ do: 'speak', text: '¡Hora del quiz! Toca la respuesta correcta.' });
  actions.push({ do: 'quiz', questions: QUIZ });
  actions.push({ do: 'wrap_up', steps: LESSON_STEPS.length });
  actions.push({ do: 'speak', text: `¡Terminaste la clase, ${first}! Nos vemos pronto.` });
  actions.push({ do: 'close' });
  return actions;
}
