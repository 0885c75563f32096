import { Spinner } from '../ui/Spinner';

export function LoadingScreen({ text = 'Cargando Korvik...' }: { text?: string }) {
  return (
    <div class="korvik-loading" role="status" aria-live="polite">
      <Spinner size={56} />
      <p class="korvik-loading__text">{text}</p>
    </div>
  );
}
