// Records of the tutoring service's REST API as the UI reads them.

export type ApiErrorKind = 'unauthorized' | 'not_found' | 'rate_limited' | 'network' | 'unknown';

export interface ApiError {
  kind: ApiErrorKind;
  /** HTTP status; absent for "network". */
  status?: number;
  /** Spanish text for the user. */
  message: string;
  /** The request's X-Correlation-ID; absent on the topics call. */
  correlationId?: string;
}

export type ApiResult<T> = { ok: true; data: T } | { ok: false; error: ApiError };

export type KnowledgeTier = 'public' | 'school' | 'family';

// The records below are what api/parse.ts makes of the service's answers (wire keys stay snake_case): a text
// field the answer lacks is empty, a number or date it lacks is null, a list it lacks is empty.

export interface Child {
  /** Empty when the service sent none. */
  id: string;
  name: string;
  grade_level: number | null;
  school_profile_id: string | null;
  school_name: string | null;
  avatar_url: string | null;
  active_brains: string[];
  indexed_chunk_counts: Partial<Record<KnowledgeTier, number>> | null;
}

export interface ChildrenList {
  children: Child[];
}

export type SessionStatus = 'completed' | 'interrupted' | 'active';

export interface Session {
  id: string;
  child_id: string;
  status: SessionStatus | string;
  started_at: string | null;
  ended_at: string | null;
  duration_s: number | null;
}

export interface EvaluationItem {
  index: number | null;
  prompt: string;
  /** Null when the question was left unanswered. */
  correct: boolean | null;
  choice_idx: number | null;
  answer_idx: number | null;
}

export interface EvaluationResult {
  score_pct: number | null;
  /** Counts are 0 when missing. */
  items_total: number;
  items_correct: number;
  skipped: number;
  per_item: EvaluationItem[];
}

export interface Analysis {
  session_id: string;
  child_id: string;
  summary: string;
  sentiment: string;
  sentiment_score: number | null;
  sentiment_rationale: string;
  engagement: string;
  topics: string[];
  interests: string[];
  difficulties: string[];
  analysis_source: string;
  evaluation_result: EvaluationResult | null;
  created_at: string | null;
  updated_at: string | null;
}

export interface Handoff {
  handoff_code: string;
  expires_at: string;
}

export interface HandoffExchange {
  nombre: string | null;
  child_id: string;
  session_token: string;
}

export interface Topic {
  subject: string;
  slug: string;
  name: { es: string };
  status: { grounded: boolean };
  display_order: number | null;
}

export interface TopicsList {
  topics: Topic[];
}

export interface AgendaRequest {
  subject: string;
  topic: string;
  title: string;
  /** YYYY-MM-DD; the service accepts it, the UI does not send it. */
  scheduled_for?: string;
}

export interface AgendaItem {
  id: string;
  child_id: string;
  subject: string;
  topic: string;
  /** Empty when the answer lacks it. */
  title: string;
  status: string;
  scheduled_for: string;
  lesson_cache_id: string | null;
  created_at: string;
}
