// Recent sessions of one child and the analyses opened among them. Each load starts a new generation: it
// clears the open row, the analyses and the record of which analyses were requested, and any answer from an
// earlier generation is dropped. An analysis is requested at most once per session per load.
import { asText } from './format';
import { failureText, isRecord, recordsIn, uniqueKeys } from './records';
import { StateCell } from './store';
import type { Analysis, ApiResult, ParentApi, Session } from './types';

export interface SessionRow {
  /** Unique within the list: the session id, made unique when the service repeats or omits one. */
  key: string;
  session: Session;
}

export type SessionListState =
  { kind: 'loading' } | { kind: 'ready'; rows: SessionRow[] } | { kind: 'error'; message: string };

export type AnalysisState =
  { kind: 'loading' } | { kind: 'loaded'; analysis: Analysis } | { kind: 'none' } | { kind: 'error'; message: string };

export interface RecentSessionsState {
  list: SessionListState;
  openKey: string | null;
  analyses: ReadonlyMap<string, AnalysisState>;
}

export const SESSIONS_LOAD_FAILED = 'No pudimos cargar las sesiones de tu hijo.';
export const ANALYSIS_LOAD_FAILED = 'No pudimos cargar el análisis de esta sesión.';

export function sessionRows(sessions: readonly Session[]): SessionRow[] {
  const keys = uniqueKeys(sessions.map((session) => session.id));
  return sessions.map((session, index) => ({ key: keys[index]!, session }));
}

function analysisState(result: ApiResult<Analysis | null> | 'thrown'): AnalysisState {
  if (result === 'thrown') return { kind: 'error', message: ANALYSIS_LOAD_FAILED };
  if (!result.ok) return { kind: 'error', message: failureText(result.error, ANALYSIS_LOAD_FAILED) };
  if (result.data === null || result.data === undefined) return { kind: 'none' };
  return isRecord(result.data)
    ? { kind: 'loaded', analysis: result.data }
    : { kind: 'error', message: ANALYSIS_LOAD_FAILED };
}

export class RecentSessionsModel {
  readonly state = new StateCell<RecentSessionsState>({
    list: { kind: 'loading' },
    openKey: null,
    analyses: new Map(),
  });
  private generation = 0;
  private requested = new Set<string>();

  constructor(
    private readonly api: ParentApi,
    private readonly childId: string,
  ) {}

  async load(): Promise<void> {
    const generation = ++this.generation;
    this.requested = new Set();
    this.state.set({ list: { kind: 'loading' }, openKey: null, analyses: new Map() });
    let list: SessionListState;
    try {
      if (this.childId === '') throw new Error('sin id de hijo');
      const result = await this.api.listSessions(this.childId);
      if (result.ok) {
        const sessions = recordsIn<Session>(result.data);
        list = sessions
          ? { kind: 'ready', rows: sessionRows(sessions) }
          : { kind: 'error', message: SESSIONS_LOAD_FAILED };
      } else {
        list = { kind: 'error', message: failureText(result.error, SESSIONS_LOAD_FAILED) };
      }
    } catch {
      list = { kind: 'error', message: SESSIONS_LOAD_FAILED };
    }
    if (generation === this.generation) this.state.set({ ...this.state.get(), list });
  }

  /** Opens the row (closing any other) or closes it when it is the open one. */
  toggle(key: string): void {
    const state = this.state.get();
    if (state.list.kind !== 'ready') return;
    const row = state.list.rows.find((candidate) => candidate.key === key);
    if (!row) return;
    if (state.openKey === key) {
      this.state.set({ ...state, openKey: null });
      return;
    }
    if (this.requested.has(key)) {
      this.state.set({ ...state, openKey: key });
      return;
    }
    this.requested.add(key);
    this.state.set({ ...state, openKey: key, analyses: withEntry(state.analyses, key, { kind: 'loading' }) });
    void this.requestAnalysis(key, asText(row.session.id));
  }

  /** Drops every answer still on its way. */
  dispose(): void {
    this.generation++;
  }

  private async requestAnalysis(key: string, sessionId: string): Promise<void> {
    const generation = this.generation;
    let result: ApiResult<Analysis | null> | 'thrown';
    try {
      // A session without an id cannot be asked about; treat it as a failed request.
      result = sessionId === '' ? 'thrown' : await this.api.getSessionAnalysis(sessionId);
    } catch {
      result = 'thrown';
    }
    const state = this.state.get();
    if (generation !== this.generation || !state.analyses.has(key)) return;
    this.state.set({ ...state, analyses: withEntry(state.analyses, key, analysisState(result)) });
  }
}

function withEntry<K, V>(map: ReadonlyMap<K, V>, key: K, value: V): ReadonlyMap<K, V> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}
