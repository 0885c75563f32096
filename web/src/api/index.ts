export * from './types';
export { mapFailure, NETWORK_MESSAGE, type FailureMap } from './failures';
export {
  apiUrl,
  exchangeHandoff,
  generateHandoff,
  getSessionAnalysis,
  listChildren,
  listSessions,
  listTopics,
  setLessonOfTheDay,
} from './client';
export { MOCK_CHILDREN, MOCK_SESSIONS, MOCK_ANALYSIS, MOCK_HANDOFF_CODE } from './mocks';
