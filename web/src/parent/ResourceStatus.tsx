// What a list shows before it is ready: the loading line, or the failure with "Reintentar".
import type { Unsettled } from './resource';

interface ResourceStatusProps {
  state: Unsettled;
  loadingText: string;
  /** Without it the failure is shown alone, with no way to try again. */
  onRetry?: () => void;
  /** Classes of the box around the failure and its button. */
  failureClass?: string;
}

export function ResourceStatus({ state, loadingText, onRetry, failureClass = 'kv-parent-stack' }: ResourceStatusProps) {
  if (state.kind === 'loading') {
    return (
      <p class="kv-parent-muted" role="status">
        {loadingText}
      </p>
    );
  }
  const alert = (
    <p class="kv-parent-alert" role="alert">
      {state.message}
    </p>
  );
  if (!onRetry) return alert;
  return (
    <div class={failureClass}>
      {alert}
      <div>
        <button type="button" class="kv-parent-button kv-parent-button--outline" onClick={onRetry}>
          Reintentar
        </button>
      </div>
    </div>
  );
}
