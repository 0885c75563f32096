// A scriptable stand-in for the REST client: each call waits until the test answers it.
import { act } from 'preact/test-utils';
import type { AgendaRequest, ApiResult, ParentApi } from './types';

type Operation = keyof ParentApi;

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
            resolve(result as ApiResult<never>);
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
