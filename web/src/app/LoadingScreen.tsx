import { Spinner } from '../ui/Spinner';

export function LoadingScreen({ text = 'Cargando Korvik...' }: { text?: string }) {
  return (
    <div class="kv-loading" role="status" aria-live="polite">
      <Spinner size={56} />
      <p class="kv-loading__text">{text}</p>
    </div>
  );
}
