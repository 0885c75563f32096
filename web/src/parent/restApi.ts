// The parent area's port to the REST client, and the real client behind it.
import { getSessionAnalysis, listChildren, listSessions, listTopics, setLessonOfTheDay } from '../api/client';
import type { AgendaItem, AgendaRequest, Analysis, ApiResult, ChildrenList, Session, TopicsList } from '../api/types';

/**
 * The REST operations the parent area uses, answering parsed records. Calls may also throw (no answer from the
 * network, or an answer of another shape); the screen turns a throw into its default message for that list.
 */
export interface ParentApi {
  listChildren(): Promise<ApiResult<ChildrenList>>;
  listSessions(childId: string): Promise<ApiResult<Session[]>>;
  /** `data` is null when the service has no analysis for the session yet (status 404). */
  getSessionAnalysis(sessionId: string): Promise<ApiResult<Analysis | null>>;
  listTopics(childId: string): Promise<ApiResult<TopicsList>>;
  setLessonOfTheDay(childId: string, request: AgendaRequest): Promise<ApiResult<AgendaItem>>;
}

export const restParentApi: ParentApi = {
  listChildren,
  listSessions,
  getSessionAnalysis,
  listTopics,
  setLessonOfTheDay,
};
