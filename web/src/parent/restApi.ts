// The parent area's view of the REST client.
import { getSessionAnalysis, listChildren, listSessions, listTopics, setLessonOfTheDay } from '../api';
import type { ParentApi } from './types';

export const restParentApi: ParentApi = {
  listChildren,
  listSessions,
  getSessionAnalysis,
  listTopics,
  setLessonOfTheDay,
};
