// Built-in sample data answered when the configuration's mock switch is on.
import type { AgendaItem, AgendaRequest, Analysis, Child, Handoff, Session } from './types';

export const MOCK_DELAYS = { children: 300, sessions: 250, analysis: 200, agenda: 200 } as const;
export const MOCK_HANDOFF_CODE = 'DEMO2024';
export const MOCK_HANDOFF_TTL_MS = 60_000;

export const MOCK_CHILDREN: Child[] = [
  {
    id: 'demo-child-1',
    name: 'Valentina Ríos',
    grade_level: 3,
    school_profile_id: 'demo-school-1',
    school_name: 'Colegio Los Andes',
    avatar_url: null,
    active_brains: ['public', 'school', 'family'],
    indexed_chunk_counts: { public: 1240, school: 86, family: 12 },
  },
  {
    id: 'demo-child-2',
    name: 'Mateo Ríos',
    grade_level: 1,
    school_profile_id: 'demo-school-1',
    school_name: 'Colegio Los Andes',
    avatar_url: null,
    active_brains: ['public', 'school', 'family'],
    indexed_chunk_counts: { public: 980, school: 40, family: 5 },
  },
];

export const MOCK_SESSIONS: Session[] = [
  {
    id: 'demo-session-1',
    child_id: 'demo-child-1',
    status: 'completed',
    started_at: '2026-03-02T21:00:00Z',
    ended_at: '2026-03-02T21:35:00Z',
    duration_s: 35 * 60,
  },
  {
    id: 'demo-session-2',
    child_id: 'demo-child-1',
    status: 'completed',
    started_at: '2026-02-27T20:30:00Z',
    ended_at: '2026-02-27T20:58:00Z',
    duration_s: 28 * 60,
  },
  {
    id: 'demo-session-3',
    child_id: 'demo-child-2',
    status: 'interrupted',
    started_at: '2026-03-01T15:10:00Z',
    ended_at: '2026-03-01T15:22:00Z',
    duration_s: 12 * 60,
  },
];

export const MOCK_ANALYSIS: Analysis = {
  session_id: 'demo-session-1',
  child_id: 'demo-child-1',
  summary:
    'Valentina repasó las fracciones con ejemplos de pizzas y comparó medios con cuartos. Al final resolvió sola dos problemas.',
  sentiment: 'entusiasmado',
  sentiment_score: 86,
  sentiment_rationale: 'Hizo preguntas por su cuenta y pidió otro ejercicio al terminar.',
  engagement: 'alto',
  topics: ['Fracciones', 'Comparar fracciones'],
  interests: ['Cocina', 'Planetas'],
  difficulties: ['Fracciones con distinto denominador'],
  analysis_source: 'llm',
  evaluation_result: {
    score_pct: 67,
    items_total: 3,
    items_correct: 2,
    skipped: 0,
    per_item: [
      { index: 0, prompt: '¿Qué es más grande, 1/2 o 1/4?', correct: true, choice_idx: 0, answer_idx: 0 },
      { index: 1, prompt: '¿Cuántos cuartos caben en una mitad?', correct: true, choice_idx: 1, answer_idx: 1 },
      { index: 2, prompt: '¿Cuánto es 1/3 + 1/6?', correct: false, choice_idx: 0, answer_idx: 2 },
    ],
  },
  created_at: '2026-03-02T21:36:00Z',
  updated_at: '2026-03-02T21:36:00Z',
};

export function mockSessionsOf(childId: string): Session[] {
  return MOCK_SESSIONS.filter((s) => s.child_id === childId);
}

export function mockAnalysisOf(sessionId: string): Analysis | null {
  return sessionId === MOCK_SESSIONS[0]!.id ? MOCK_ANALYSIS : null;
}

export function mockHandoff(now: number = Date.now()): Handoff {
  return { handoff_code: MOCK_HANDOFF_CODE, expires_at: new Date(now + MOCK_HANDOFF_TTL_MS).toISOString() };
}

export function mockAgendaItem(childId: string, req: AgendaRequest, now: number = Date.now()): AgendaItem {
  const created = new Date(now);
  return {
    id: `agenda-${childId}-${now}`,
    child_id: childId,
    subject: req.subject,
    topic: req.topic,
    title: req.title,
    status: 'pending',
    scheduled_for: req.scheduled_for ?? created.toISOString().slice(0, 10),
    lesson_cache_id: `lesson-cache-${childId}-${req.topic}`,
    created_at: created.toISOString(),
  };
}

export function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
