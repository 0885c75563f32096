import { useEffect, useId } from 'preact/hooks';
import { AnalysisView } from './AnalysisView';
import { formatDuration, formatStartedAt, sessionStatusLabel } from './format';
import { ResourceStatus } from './ResourceStatus';
import { RecentSessionsModel, type AnalysisState, type RecentSessionsState, type SessionRow } from './sessions';
import { useOwnedModel, useReadable } from './store';
import type { ParentApi } from './restApi';

/** The child's recent sessions, each row opening the service's analysis of that session. */
export function RecentSessions({ api, childId, childName }: { api: ParentApi; childId: string; childName: string }) {
  const model = useOwnedModel(() => new RecentSessionsModel(api, childId), [api, childId]);
  useEffect(() => {
    void model.load();
  }, [model]);
  const state = useReadable(model.state);
  return (
    // Named after the child: with several children each list is a landmark of its own name.
    <section class="kv-parent-section" aria-label={`Sesiones recientes de ${childName}`}>
      <h3 class="kv-parent-section-title">Sesiones recientes</h3>
      <SessionList state={state} onRetry={() => void model.load()} onToggle={(key) => model.toggle(key)} />
    </section>
  );
}

interface SessionListProps {
  state: RecentSessionsState;
  onRetry(): void;
  onToggle(key: string): void;
}

function SessionList({ state, onRetry, onToggle }: SessionListProps) {
  const { list } = state;
  if (list.kind !== 'ready')
    return <ResourceStatus state={list} loadingText="Cargando sesiones..." onRetry={onRetry} />;
  const rows = list.value;
  if (rows.length === 0) {
    return (
      <p class="kv-parent-muted">
        Todavía no hay sesiones. Cuando tu hijo practique con Korvik, verás aquí el resumen de cada clase.
      </p>
    );
  }
  return (
    <ul class="kv-parent-sessions" role="list">
      {rows.map((row) => (
        <SessionRowView
          key={row.key}
          row={row}
          open={state.openKey === row.key}
          analysis={state.analyses.get(row.key)}
          onToggle={onToggle}
        />
      ))}
    </ul>
  );
}

interface SessionRowViewProps {
  row: SessionRow;
  open: boolean;
  analysis: AnalysisState | undefined;
  onToggle(key: string): void;
}

function SessionRowView({ row, open, analysis, onToggle }: SessionRowViewProps) {
  const panelId = useId();
  const status = sessionStatusLabel(row.session.status);
  const duration = formatDuration(row.session.duration_s);
  return (
    <li class="kv-parent-session">
      <button
        type="button"
        class="kv-parent-session-toggle"
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={() => onToggle(row.key)}
      >
        <span class="kv-parent-session-lines">
          <span class="kv-parent-session-date">{formatStartedAt(row.session.started_at)}</span>
          <span class="kv-parent-muted kv-parent-small">{status !== '' ? `${status} · ${duration}` : duration}</span>
        </span>
        <span class="kv-parent-session-arrow" aria-hidden="true">
          {open ? '▾' : '▸'}
        </span>
      </button>
      {open && (
        <div id={panelId} class="kv-parent-session-analysis">
          <AnalysisView state={analysis} />
        </div>
      )}
    </li>
  );
}
