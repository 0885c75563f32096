import { useEffect, useId, useRef, useState } from 'preact/hooks';
import type { InactivityWarning } from './useKidSafe';

export interface InactivityOverlayProps {
  warning: InactivityWarning;
  /** "¡Sigo aquí!" — reports activity, which clears the warning. */
  onKeepAlive(): void;
}

export function InactivityOverlay({ warning, onKeepAlive }: InactivityOverlayProps) {
  const titleId = useId();
  const [counter, setCounter] = useState(warning.countdownSeconds);
  const buttonRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    // Counted from a monotonic start rather than by ticks: late timers (a busy page) must not slow the countdown.
    const started = performance.now();
    setCounter(warning.countdownSeconds);
    const timer = setInterval(() => {
      const passed = Math.floor((performance.now() - started) / 1000);
      setCounter(Math.max(0, warning.countdownSeconds - passed));
    }, 250);
    return () => clearInterval(timer);
  }, [warning]);

  useEffect(() => buttonRef.current?.focus(), []);

  const fill = counter / Math.max(1, warning.countdownSeconds);
  return (
    <div class="kv-inactivity" role="presentation">
      <div class="kv-inactivity__card" role="alertdialog" aria-modal="true" aria-labelledby={titleId}>
        <div class="kv-inactivity__emoji" aria-hidden="true">
          👋
        </div>
        <h2 id={titleId} class="kv-inactivity__title">
          ¿Sigues ahí?
        </h2>
        <p class="kv-inactivity__text">
          Si nadie responde, vamos a pausar la lección en <strong class="kv-inactivity__count">{counter}</strong>{' '}
          {counter === 1 ? 'segundo' : 'segundos'}.
        </p>
        <button ref={buttonRef} type="button" class="kv-inactivity__button" onClick={onKeepAlive}>
          ¡Sigo aquí!
        </button>
        <div class="kv-inactivity__bar" aria-hidden="true">
          <div class="kv-inactivity__fill" style={{ width: `${fill * 100}%` }} />
        </div>
      </div>
    </div>
  );
}
