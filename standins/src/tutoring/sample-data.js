// @ts-check
// In-memory sample family of each signed-in parent, built on first use. The two sample Google
// accounts get their own families; any other account gets a small generic one.
import { topicsForGrade } from './topics.js';

const DAY = 24 * 60 * 60 * 1000;
const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');

function child(id, name, grade, schoolName, brains, counts) {
  return {
    id,
    name,
    grade_level: grade,
    school_profile_id: schoolName ? `school-${id}` : null,
    school_name: schoolName,
    avatar_url: null,
    active_brains: brains,
    indexed_chunk_counts: counts,
  };
}

function session(id, childId, status, startedMs, durationS) {
  return {
    id,
    child_id: childId,
    status,
    started_at: iso(startedMs),
    ended_at: status === 'active' ? null : iso(startedMs + durationS * 1000),
    duration_s: durationS,
  };
}

function analysis(sessionRecord, fields, nowMs) {
  return {
    session_id: sessionRecord.id,
    child_id: sessionRecord.child_id,
    sentiment_score: 70,
    sentiment_rationale: '',
    topics: [],
    interests: [],
    difficulties: [],
    analysis_source: 'llm',
    evaluation_result: null,
    created_at: iso(nowMs - DAY),
    updated_at: iso(nowMs - DAY),
    ...fields,
  };
}

function lauraFamily(nowMs) {
  const sofia = child('sofia-gomez', 'Sofía Gómez', 3, 'Colegio San José', ['public', 'school', 'family'], {
    public: 1240,
    school: 312,
    family: 18,
  });
  const mateo = child('mateo-gomez', 'Mateo Gómez', 1, null, ['public', 'family'], {
    public: 860,
    school: 0,
    family: 6,
  });
  const s1 = session('ses-sofia-001', sofia.id, 'completed', nowMs - 1 * DAY - 3 * 3600e3, 35 * 60);
  const s2 = session('ses-sofia-002', sofia.id, 'completed', nowMs - 3 * DAY - 2 * 3600e3, 28 * 60);
  const s3 = session('ses-sofia-003', sofia.id, 'interrupted', nowMs - 6 * DAY, 89);
  const m1 = session('ses-mateo-001', mateo.id, 'interrupted', nowMs - 2 * DAY, 12 * 60);
  const analyses = [
    analysis(
      s1,
      {
        summary:
          'Sofía repasó fracciones con pizzas y barras. Entendió mitades y cuartos, y pidió más ejercicios con dibujos.',
        sentiment: 'entusiasmado',
        sentiment_score: 88,
        sentiment_rationale: 'Participó con preguntas propias y celebró sus aciertos.',
        engagement: 'alto',
        topics: ['Fracciones', 'Mitades y cuartos'],
        interests: ['Pizza', 'Dibujar'],
        difficulties: ['Comparar tercios y cuartos'],
        evaluation_result: {
          score_pct: 50,
          items_total: 4,
          items_correct: 2,
          skipped: 1,
          per_item: [
            {
              index: 0,
              prompt: '¿Qué fracción de la pizza queda si comes la mitad?',
              correct: true,
              choice_idx: 1,
              answer_idx: 1,
            },
            { index: 1, prompt: '¿Cuál es mayor: 1/3 o 1/4?', correct: false, choice_idx: 1, answer_idx: 0 },
            { index: 2, prompt: '¿Cuántos cuartos forman un entero?', correct: true, choice_idx: 3, answer_idx: 3 },
            { index: 3, prompt: 'Sombrea 2/8 del rectángulo.', correct: null, choice_idx: null, answer_idx: 2 },
          ],
        },
      },
      nowMs,
    ),
    analysis(
      s2,
      {
        summary: 'Conversamos sobre el ciclo del agua: evaporación, nubes y lluvia.',
        sentiment: 'positivo',
        sentiment_score: 72,
        engagement: 'medio',
        topics: ['Ciclo del agua'],
        interests: ['Lluvia'],
        difficulties: [],
        evaluation_result: null,
      },
      nowMs,
    ),
  ];
  return { children: [sofia, mateo], sessions: [s1, s2, s3, m1], analyses };
}

function andresFamily(nowMs) {
  const valentina = child('valentina-rojas', 'Valentina Rojas', 0, 'Jardín Los Pinos', ['public'], {
    public: 420,
    school: 0,
    family: 0,
  });
  const v1 = session('ses-valentina-001', valentina.id, 'completed', nowMs - 1 * DAY, 15 * 60);
  const analyses = [
    analysis(
      v1,
      {
        summary: 'Valentina contó objetos hasta diez con ayuda de estrellas.',
        sentiment: 'neutral',
        sentiment_score: 55,
        sentiment_rationale: 'Se distrajo al final de la clase.',
        engagement: 'bajo',
        topics: ['Contar hasta 10'],
        interests: ['Estrellas'],
        difficulties: ['Contar después del siete'],
        evaluation_result: { score_pct: 0, items_total: 0, items_correct: 0, skipped: 0, per_item: [] },
      },
      nowMs,
    ),
  ];
  return { children: [valentina], sessions: [v1], analyses };
}

function genericFamily(nowMs, uid) {
  const suffix = uid.slice(0, 6).toLowerCase();
  const camila = child(`camila-${suffix}`, 'Camila Pérez', 1, null, ['public'], { public: 860, school: 0, family: 0 });
  const c1 = session(`ses-camila-${suffix}-001`, camila.id, 'completed', nowMs - 2 * DAY, 20 * 60);
  return { children: [camila], sessions: [c1], analyses: [] };
}

const BUILDERS = {
  'laura.gomez@example.com': lauraFamily,
  'andres.rojas@example.com': andresFamily,
};

/** A fresh family for the account; preset "empty" gives one without children. */
export function buildFamily({ uid, email }, nowMs, preset = 'sample') {
  if (preset === 'empty') return { children: [], sessions: [], analyses: [], topics: new Map(), agenda: new Map() };
  const build = BUILDERS[String(email ?? '').toLowerCase()];
  const family = build ? build(nowMs) : genericFamily(nowMs, uid);
  const topics = new Map(family.children.map((c) => [c.id, topicsForGrade(c.grade_level)]));
  return { ...family, topics, agenda: new Map() };
}
