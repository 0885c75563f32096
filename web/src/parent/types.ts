// Records of the tutoring service as the parent area reads them. Every field is optional on purpose:
// answers come from outside, so the screen treats each one as possibly missing or of an unexpected shape.

export type KnowledgeTier = 'public' | 'school' | 'family';

export interface Child {
  id?: string | null;
  name?: string | null;
  grade_level?: number | null;
  school_profile_id?: string | null;
  school_name?: string | null;
  avatar_url?: string | null;
  active_brains?: string[] | null;
  indexed_chunk_counts?: Partial<Record<KnowledgeTier, number>> | null;
}

export interface Session {
  id?: string | null;
  child_id?: string | null;
  status?: string | null;
  started_at?: string | null;
  ended_at?: string | null;
  duration_s?: number | null;
}

export interface ReviewItem {
  index?: number | null;
  prompt?: string | null;
  correct?: boolean | null;
  choice_idx?: number | null;
  answer_idx?: number | null;
}

export interface EvaluationResult {
  score_pct?: number | null;
  items_total?: number | null;
  items_correct?: number | null;
  skipped?: number | null;
  per_item?: ReviewItem[] | null;
}

export interface Analysis {
  session_id?: string | null;
  child_id?: string | null;
  summary?: string | null;
  sentiment?: string | null;
  sentiment_score?: number | null;
  sentiment_rationale?: string | null;
  engagement?: string | null;
  topics?: string[] | null;
  interests?: string[] | null;
  difficulties?: string[] | null;
  analysis_source?: string | null;
  evaluation_result?: EvaluationResult | null;
  created_at?: string | null;
  updated_at?: string | null;
}

export interface Topic {
  subject?: string | null;
  slug?: string | null;
  name?: { es?: string } | null;
  status?: { grounded?: boolean } | null;
  display_order?: number | null;
}

export interface AgendaRequest {
  subject: string;
  topic: string;
  title: string;
}

export interface AgendaItem {
  id?: string | null;
  child_id?: string | null;
  subject?: string | null;
  topic?: string | null;
  title?: string | null;
  status?: string | null;
  scheduled_for?: string | null;
  lesson_cache_id?: string | null;
  created_at?: string | null;
}

/** Failure of a REST call: `message` is the Spanish text shown to the parent. */
export interface ApiError {
  kind: string;
  status?: number | null;
  message: string;
  correlationId?: string | null;
}

export type ApiResult<T> = { ok: true; data: T } | { ok: false; error: ApiError };

/**
 * The REST operations the parent area uses. Calls may also throw (no answer from the network); the screen
 * turns a throw into its default message for that list.
 */
export interface ParentApi {
  listChildren(): Promise<ApiResult<{ children: Child[] }>>;
  listSessions(childId: string): Promise<ApiResult<Session[]>>;
  /** `data` is null when the service has no analysis for the session yet (status 404). */
  getSessionAnalysis(sessionId: string): Promise<ApiResult<Analysis | null>>;
  listTopics(childId: string): Promise<ApiResult<{ topics: Topic[] }>>;
  setLessonOfTheDay(childId: string, request: AgendaRequest): Promise<ApiResult<AgendaItem>>;
}
