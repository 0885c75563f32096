// Recent sessions of one child and the analyses opened among them. Each load starts a new generation: it
// clears the open row, the analyses and the record of which analyses were requested, and any answer from an
// earlier generation is dropped. An analysis is requested at most once per session per load.
import type { Analysis, Session } from '../api/types';
import { uniqueKeys } from './records';
import { LatestOnly, LOADING, settle, type Resource } from './resource';
import type { ParentApi } from './restApi';
import { StateCell } from './store';

export interface SessionRow {
  /** Unique within the list: the session id, made unique when the service repeats or omits one. */
  key: string;
  session: Session;
}

export type SessionListState = Resource<SessionRow[]>;

/** A ready value of null: the service has no analysis of the session yet. */
export type AnalysisState = Resource<Analysis | null>;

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

export class RecentSessionsModel {
  readonly state = new StateCell<RecentSessionsState>({ list: LOADING, openKey: null, analyses: new Map() });
  private readonly loads = new LatestOnly();
  private requested = new Set<string>();

  constructor(
    private readonly api: ParentApi,
    private readonly childId: string,
  ) {}

  async load(): Promise<void> {
    const isLatest = this.loads.begin();
    this.requested = new Set();
    this.state.set({ list: LOADING, openKey: null, analyses: new Map() });
    const list = await settle(
      () => {
        // A child without an id cannot be asked about; treat it as a failed request.
        if (this.childId === '') throw new Error('sin id de hijo');
        return this.api.listSessions(this.childId);
      },
      SESSIONS_LOAD_FAILED,
      sessionRows,
    );
    if (isLatest()) this.state.set({ ...this.state.get(), list });
  }

  /** Opens the row (closing any other) or closes it when it is the open one. */
  toggle(key: string): void {
    const state = this.state.get();
    if (state.list.kind !== 'ready') return;
    const row = state.list.value.find((candidate) => candidate.key === key);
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
    this.state.set({ ...state, openKey: key, analyses: withEntry(state.analyses, key, LOADING) });
    void this.requestAnalysis(key, row.session.id);
  }

  /** Drops every answer still on its way. */
  dispose(): void {
    this.loads.cancel();
  }

  private async requestAnalysis(key: string, sessionId: string): Promise<void> {
    const sameLoad = this.loads.latest();
    const analysis = await settle(() => {
      // A session without an id cannot be asked about; treat it as a failed request.
      if (sessionId === '') throw new Error('sin id de sesión');
      return this.api.getSessionAnalysis(sessionId);
    }, ANALYSIS_LOAD_FAILED);
    const state = this.state.get();
    if (!sameLoad() || !state.analyses.has(key)) return;
    this.state.set({ ...state, analyses: withEntry(state.analyses, key, analysis) });
  }
}

function withEntry<K, V>(map: ReadonlyMap<K, V>, key: K, value: V): ReadonlyMap<K, V> {
  const next = new Map(map);
  next.set(key, value);
  return next;
}
