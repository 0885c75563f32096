import './parent.css';
import { useEffect } from 'preact/hooks';
import { ChildCard } from './ChildCard';
import { FamilyModel, type FamilyState } from './family';
import { uniqueKeys } from './records';
import { ResourceStatus } from './ResourceStatus';
import { useOwnedModel, useReadable } from './store';
import type { ParentApi } from './restApi';

export interface ParentAreaViewProps {
  displayName: string;
  /** May be empty. */
  email: string;
  /** The current ID token; every change reloads the family. */
  idToken: string;
  /** "Volver a la sesión": back to the child home. */
  onBack(): void;
  api: ParentApi;
}

/** The parent area: the signed-in parent's children, their lesson of the day and their recent sessions. */
export function ParentAreaView({ displayName, email, idToken, onBack, api }: ParentAreaViewProps) {
  const family = useOwnedModel(() => new FamilyModel(api), [api]);
  useEffect(() => {
    void family.load(idToken);
  }, [family, idToken]);
  const state = useReadable(family.state);
  return (
    <div class="kv-parent-page">
      <header class="kv-parent-header">
        <div class="kv-parent-header-who">
          <p class="kv-parent-eyebrow">Modo padre</p>
          <p class="kv-parent-header-name">{displayName}</p>
          {email !== '' && <p class="kv-parent-muted kv-parent-small">{email}</p>}
        </div>
        <button type="button" class="kv-parent-button kv-parent-button--primary" onClick={onBack}>
          Volver a la sesión
        </button>
      </header>
      <main class="kv-parent-main">
        <h1 class="kv-parent-title">Tu familia</h1>
        <p class="kv-parent-muted kv-parent-lead">
          Esto es lo que Korvik sabe de tus hijos: puedes fijar la clase de hoy y ver el resumen de cada sesión (ánimo,
          temas y repaso de la clase).
        </p>
        <Family state={state} api={api} onRetry={() => void family.load(idToken)} />
      </main>
    </div>
  );
}

function Family({ state, api, onRetry }: { state: FamilyState; api: ParentApi; onRetry(): void }) {
  if (state.kind !== 'ready') {
    return (
      <ResourceStatus
        state={state}
        loadingText="Cargando tu familia..."
        onRetry={onRetry}
        failureClass="kv-parent-card kv-parent-stack"
      />
    );
  }
  const children = state.value;
  if (children.length === 0) {
    return (
      <div class="kv-parent-card">
        <p class="kv-parent-muted">Aún no has agregado ningún hijo. Hazlo desde el panel del padre en la web.</p>
      </div>
    );
  }
  const keys = uniqueKeys(children.map((child) => child.id));
  return (
    <div class="kv-parent-children">
      {children.map((child, index) => (
        <ChildCard key={keys[index]} api={api} child={child} />
      ))}
    </div>
  );
}
