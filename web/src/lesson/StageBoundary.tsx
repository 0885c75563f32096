// Keeps a faulty card from taking the lesson screen down: the card is left out and the rest stays. A new stage
// or step (another resetKey) gets a fresh try.
import type { ComponentChildren } from 'preact';
import { useEffect, useErrorBoundary } from 'preact/hooks';

export function StageBoundary({ children, resetKey }: { children: ComponentChildren; resetKey: unknown }) {
  const [error, reset] = useErrorBoundary((e) => console.warn('[clase] tarjeta no mostrada:', e));
  useEffect(() => {
    if (error) reset();
    // Only a new stage or step clears the error.
  }, [resetKey]);
  return error ? null : <>{children}</>;
}
