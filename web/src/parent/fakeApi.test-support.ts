// A scriptable stand-in for the REST client: each call waits until the test answers it. A successful answer
// is given as the service would send it and read by the client's own parser, which may throw like the client.
import { act } from 'preact/test-utils';
import type { AgendaRequest, ApiResult } from '../api/types';
import { parseAgendaItem, parseAnalysis, parseChildrenList, parseSessions, parseTopicsList } from '../api/parse';
import type { ParentApi } from './restApi';

type Operation = keyof ParentApi;

/** A record as the service may send it: any field may be missing or null. */
export type Wire<T> = T extends readonly (infer U)[]
  ? Wire<U>[]
  : T extends object
    ? { [K in keyof T]?: Wire<T[K]> | null }
    : T;

const PARSERS: Record<Operation, (value: unknown) => unknown> = {
  listChildren: parseChildrenList,
  listSessions: parseSessions,
  getSessionAnalysis: parseAnalysis,
  listTopics: parseTopicsList,
  setLessonOfTheDay: parseAgendaItem,
};

export interface PendingCall {
  operation: Operation;
  args: unknown[];
  answer(result: ApiResult<unknown>): Promise<void>;
  fail(error?: unknown): Promise<void>;
}

export interface FakeApi extends ParentApi {
  calls: PendingCall[];
  /** The calls of one operation, in order. */
  callsOf(operation: Operation): PendingCall[];
  /** The oldest unanswered call of one operation. */
  next(operation: Operation): PendingCall;
}

/** Lets pending promise callbacks run, and the renders and effects they cause. */
export const flush = () =>
  act(async () => {
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
  });

export function fakeApi(): FakeApi {
  const calls: (PendingCall & { settled: boolean })[] = [];
  const record =
    (operation: Operation) =>
    (...args: unknown[]): Promise<ApiResult<never>> =>
      new Promise((resolve, reject) => {
        const call = {
          operation,
          args,
          settled: false,
          async answer(result: ApiResult<unknown>) {
            call.settled = true;
            try {
              resolve((result.ok ? { ok: true, data: PARSERS[operation](result.data) } : result) as ApiResult<never>);
            } catch (error) {
              reject(error);
            }
            await flush();
          },
          async fail(error: unknown = new TypeError('Failed to fetch')) {
            call.settled = true;
            reject(error);
            await flush();
          },
        };
        calls.push(call);
      });
  return {
    calls,
    callsOf: (operation) => calls.filter((call) => call.operation === operation),
    next(operation) {
      const call = calls.find((candidate) => candidate.operation === operation && !candidate.settled);
      if (!call) throw new Error(`no pending ${operation} call`);
      return call;
    },
    listChildren: record('listChildren'),
    listSessions: record('listSessions'),
    getSessionAnalysis: record('getSessionAnalysis'),
    listTopics: record('listTopics'),
    setLessonOfTheDay: record('setLessonOfTheDay') as (id: string, req: AgendaRequest) => Promise<never>,
  };
}

export const ok = <T>(data: T): ApiResult<T> => ({ ok: true, data });
export const failure = (message: string, status = 500): ApiResult<never> => ({
  ok: false,
  error: { kind: 'unknown', status, message },
});
