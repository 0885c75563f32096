// Loading, answered or failed: the one shape of everything the parent area requests, and the two helpers
// every request goes through (settling an answer or a throw into it; keeping only the latest answer).
import type { ApiResult } from '../api/types';
import { failureText } from './records';

export type Resource<T> = { kind: 'loading' } | { kind: 'ready'; value: T } | { kind: 'error'; message: string };
export type Unsettled = Exclude<Resource<never>, { kind: 'ready' }>;

export const LOADING: { kind: 'loading' } = { kind: 'loading' };

/**
 * Runs one request: its data read by `read`, or the failure's own text; a failure without text, a throw (no
 * answer, or an answer of another shape) and a refused start (`call` throwing at once) give `fallback`.
 */
export async function settle<T, V = T>(
  call: () => Promise<ApiResult<T>>,
  fallback: string,
  read: (data: T) => V = (data) => data as unknown as V,
): Promise<Exclude<Resource<V>, { kind: 'loading' }>> {
  try {
    const result = await call();
    return result.ok
      ? { kind: 'ready', value: read(result.data) }
      : { kind: 'error', message: failureText(result.error, fallback) };
  } catch {
    return { kind: 'error', message: fallback };
  }
}

/** Numbers requests so that only the latest one's answer counts; `cancel` makes every earlier one stale. */
export class LatestOnly {
  private current = 0;

  /** Starts a request; the check answers whether it is still the latest. */
  begin(): () => boolean {
    const mine = ++this.current;
    return () => mine === this.current;
  }

  /** A check for the latest request started, without starting one. */
  latest(): () => boolean {
    const mine = this.current;
    return () => mine === this.current;
  }

  cancel(): void {
    this.current++;
  }
}
