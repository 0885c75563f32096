// REST client of the tutoring service. Every call returns an ApiResult; a 401 also sends the user to sign-in.
import { authorizedRequest } from '../auth/authorizedRequest';
import { redirectToSignIn } from '../auth/redirect';
import { getSharedConfig } from '../shared/config';
import { request, type RequestResult } from '../shared/request';
import { mapFailure, NETWORK_MESSAGE, type FailureMap } from './failures';
import * as mocks from './mocks';
import {
  parseAgendaItem,
  parseAnalysis,
  parseChildrenList,
  parseHandoff,
  parseHandoffExchange,
  parseSessions,
  parseTopicsList,
} from './parse';
import type {
  AgendaItem,
  AgendaRequest,
  Analysis,
  ApiResult,
  ChildrenList,
  Handoff,
  HandoffExchange,
  Session,
  TopicsList,
} from './types';

export function apiUrl(path: string): string {
  return path.startsWith('http') ? path : `${getSharedConfig().apiBaseUrl}${path}`;
}

const enc = encodeURIComponent;
const useMocks = () => getSharedConfig().useMocks;

/** A 2xx answer that is not JSON fails like a network failure; one that is, is read by `parse` (which may throw). */
async function readJson<T>(response: Response, parse: (value: unknown) => T): Promise<T> {
  const text = await response.text();
  return parse(JSON.parse(text));
}

function failed<T>(map: FailureMap, { response, correlationId }: RequestResult): ApiResult<T> {
  if (response.status === 401) void redirectToSignIn();
  return { ok: false, error: { ...mapFailure(map, response.status), correlationId } };
}

async function call<T>(
  map: FailureMap,
  path: string,
  parse: (value: unknown) => T,
  init: RequestInit = {},
): Promise<ApiResult<T>> {
  const result = await authorizedRequest(apiUrl(path), init);
  if (!result.response.ok) return failed<T>(map, result);
  return { ok: true, data: await readJson(result.response, parse) };
}

export async function listChildren(): Promise<ApiResult<ChildrenList>> {
  if (useMocks()) {
    await mocks.delay(mocks.MOCK_DELAYS.children);
    return { ok: true, data: { children: mocks.MOCK_CHILDREN } };
  }
  return call('family', '/api/v1/parents/me/children', parseChildrenList);
}

/** The child's sessions in the service's order. */
export async function listSessions(childId: string): Promise<ApiResult<Session[]>> {
  if (useMocks()) {
    await mocks.delay(mocks.MOCK_DELAYS.sessions);
    return { ok: true, data: mocks.mockSessionsOf(childId) };
  }
  return call('family', `/api/v1/sessions?child_id=${enc(childId)}`, parseSessions);
}

/** A session's analysis; `data` null (still a success) when the service has none yet (404). */
export async function getSessionAnalysis(sessionId: string): Promise<ApiResult<Analysis | null>> {
  if (useMocks()) {
    await mocks.delay(mocks.MOCK_DELAYS.analysis);
    return { ok: true, data: mocks.mockAnalysisOf(sessionId) };
  }
  const result = await authorizedRequest(apiUrl(`/api/v1/sessions/${enc(sessionId)}/analysis`));
  if (result.response.status === 404) return { ok: true, data: null };
  if (!result.response.ok) return failed('family', result);
  return { ok: true, data: await readJson(result.response, parseAnalysis) };
}

export async function generateHandoff(childId: string): Promise<ApiResult<Handoff>> {
  if (useMocks()) return { ok: true, data: mocks.mockHandoff() };
  return call('handoff', `/api/v1/children/${enc(childId)}/handoff`, parseHandoff, { method: 'POST' });
}

/**
 * Exchanges a one-time handoff code for the child session token. Goes out without Authorization; a non-2xx
 * status throws an Error whose message is "handoff_exchange_{status}".
 */
export async function exchangeHandoff(code: string): Promise<HandoffExchange> {
  const { response } = await request(apiUrl('/api/v1/children/handoff/exchange'), {
    method: 'POST',
    body: JSON.stringify({ code }),
  });
  if (!response.ok) throw new Error(`handoff_exchange_${response.status}`);
  return readJson(response, parseHandoffExchange);
}

/**
 * The topics a child can study. Network failures (and a 2xx that is not JSON) come back as an ApiResult of kind
 * "network"; JSON of another shape throws.
 */
export async function listTopics(childId: string): Promise<ApiResult<TopicsList>> {
  let body: unknown;
  try {
    const result = await authorizedRequest(apiUrl(`/api/v1/parents/children/${enc(childId)}/topics`));
    if (!result.response.ok) {
      if (result.response.status === 401) void redirectToSignIn();
      return { ok: false, error: mapFailure('topics', result.response.status) };
    }
    body = await readJson(result.response, (value) => value);
  } catch {
    return { ok: false, error: { kind: 'network', message: NETWORK_MESSAGE } };
  }
  return { ok: true, data: parseTopicsList(body) };
}

/** Sets the lesson of the day for a child. */
export async function setLessonOfTheDay(childId: string, item: AgendaRequest): Promise<ApiResult<AgendaItem>> {
  if (useMocks()) {
    await mocks.delay(mocks.MOCK_DELAYS.agenda);
    return { ok: true, data: mocks.mockAgendaItem(childId, item) };
  }
  return call('agenda', `/api/v1/children/${enc(childId)}/agenda`, parseAgendaItem, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(item),
  });
}
