// Service answers read into the records of types.ts, once, where they arrive. A record is read leniently:
// a field of the wrong type takes its empty value, items of a list that are not records are left out. An
// answer whose shape does not fit at all (the list is not a list, the analysis is not a record, a handoff
// without its code) throws, which callers treat like a request that got no answer.
import { asText, isRecord, type WireRecord } from '../shared/wire';
import type {
  AgendaItem,
  Analysis,
  Child,
  ChildrenList,
  EvaluationItem,
  EvaluationResult,
  Handoff,
  HandoffExchange,
  KnowledgeTier,
  Session,
  Topic,
  TopicsList,
} from './types';

/** The error word of an answer that does not fit its record. */
export const MALFORMED_ANSWER = 'respuesta_malformada';

const malformed = (word = MALFORMED_ANSWER): never => {
  throw new Error(word);
};

const number = (value: unknown): number | null => (typeof value === 'number' && !Number.isNaN(value) ? value : null);
const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const record = (value: unknown): WireRecord => (isRecord(value) ? value : {});

/** The record items of a list, each read by `parse`. */
function listOf<T>(value: unknown, parse: (item: WireRecord) => T): T[] | null {
  return Array.isArray(value) ? value.filter(isRecord).map(parse) : null;
}

/** The printable, non-blank items of a list of short texts; anything else gives an empty list. */
export function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.map(asText).filter((text) => text.trim() !== '') : [];
}

const TIERS: readonly KnowledgeTier[] = ['public', 'school', 'family'];

function chunkCounts(value: unknown): Child['indexed_chunk_counts'] {
  if (!isRecord(value)) return null;
  const counts: Partial<Record<KnowledgeTier, number>> = {};
  for (const tier of TIERS) {
    const n = number(value[tier]);
    if (n !== null) counts[tier] = n;
  }
  return counts;
}

export function parseChild(value: WireRecord): Child {
  return {
    id: asText(value.id),
    name: asText(value.name),
    grade_level: number(value.grade_level),
    school_profile_id: textOrNull(value.school_profile_id),
    school_name: textOrNull(value.school_name),
    avatar_url: textOrNull(value.avatar_url),
    active_brains: texts(value.active_brains),
    indexed_chunk_counts: chunkCounts(value.indexed_chunk_counts),
  };
}

export function parseChildrenList(value: unknown): ChildrenList {
  return { children: listOf(record(value).children, parseChild) ?? malformed() };
}

export function parseSession(value: WireRecord): Session {
  return {
    id: asText(value.id),
    child_id: asText(value.child_id),
    status: asText(value.status),
    started_at: textOrNull(value.started_at),
    ended_at: textOrNull(value.ended_at),
    duration_s: number(value.duration_s),
  };
}

export function parseSessions(value: unknown): Session[] {
  return listOf(value, parseSession) ?? malformed();
}

function parseEvaluationItem(value: WireRecord): EvaluationItem {
  return {
    index: number(value.index),
    prompt: asText(value.prompt),
    correct: typeof value.correct === 'boolean' ? value.correct : null,
    choice_idx: number(value.choice_idx),
    answer_idx: number(value.answer_idx),
  };
}

function parseEvaluation(value: unknown): EvaluationResult | null {
  if (!isRecord(value)) return null;
  return {
    score_pct: number(value.score_pct),
    items_total: count(value.items_total),
    items_correct: count(value.items_correct),
    skipped: count(value.skipped),
    per_item: listOf(value.per_item, parseEvaluationItem) ?? [],
  };
}

/** A session's analysis; null (none yet) stays null. */
export function parseAnalysis(value: unknown): Analysis | null {
  if (value === null || value === undefined) return null;
  if (!isRecord(value)) return malformed();
  return {
    session_id: asText(value.session_id),
    child_id: asText(value.child_id),
    summary: asText(value.summary),
    sentiment: asText(value.sentiment),
    sentiment_score: number(value.sentiment_score),
    sentiment_rationale: asText(value.sentiment_rationale),
    engagement: asText(value.engagement),
    topics: texts(value.topics),
    interests: texts(value.interests),
    difficulties: texts(value.difficulties),
    analysis_source: asText(value.analysis_source),
    evaluation_result: parseEvaluation(value.evaluation_result),
    created_at: textOrNull(value.created_at),
    updated_at: textOrNull(value.updated_at),
  };
}

export function parseTopic(value: WireRecord): Topic {
  return {
    subject: asText(value.subject),
    slug: asText(value.slug),
    name: { es: asText(record(value.name).es) },
    status: { grounded: record(value.status).grounded === true },
    display_order: number(value.display_order),
  };
}

export function parseTopicsList(value: unknown): TopicsList {
  return { topics: listOf(record(value).topics, parseTopic) ?? malformed() };
}

/** The saved lesson of the day. The save succeeded with any 2xx, so an odd body reads as an empty item. */
export function parseAgendaItem(value: unknown): AgendaItem {
  const item = record(value);
  return {
    id: asText(item.id),
    child_id: asText(item.child_id),
    subject: asText(item.subject),
    topic: asText(item.topic),
    title: asText(item.title),
    status: asText(item.status),
    scheduled_for: asText(item.scheduled_for),
    lesson_cache_id: textOrNull(item.lesson_cache_id),
    created_at: asText(item.created_at),
  };
}

/** A handoff is only of use with its code. */
export function parseHandoff(value: unknown): Handoff {
  const { handoff_code: code, expires_at: expiresAt } = record(value);
  if (typeof code !== 'string' || code === '') return malformed('handoff_sin_codigo');
  return { handoff_code: code, expires_at: asText(expiresAt) };
}

/** The child session: the child's id and a non-empty session token are required, the name is optional. */
export function parseHandoffExchange(value: unknown): HandoffExchange {
  const { child_id: childId, session_token: token, nombre } = record(value);
  if (typeof childId !== 'string' || typeof token !== 'string' || token === '') {
    return malformed('handoff_exchange_respuesta_incompleta');
  }
  return { nombre: textOrNull(nombre), child_id: childId, session_token: token };
}
