// Confirmation before every action reserved to adults: a small sum plus a 1.5 s press-and-hold, or a 4-digit PIN.
import { useCallback, useEffect, useId, useRef, useState } from 'preact/hooks';
import { errorText } from '../shared/host';
import { kidSafeVerifyPin } from './commands';

export const HOLD_MS = 1500;
export const SOLVE_FIRST = 'Resuelve la operación primero.';

export interface AdultGateProps {
  /** Dialog title, e.g. "Cerrar Korvik", "Entrar al modo padre", "Continuar la lección". */
  title: string;
  onPass(): void;
  onCancel(): void;
  /** Random source of the challenge (tests); defaults to Math.random. */
  random?: () => number;
}

interface Challenge {
  a: number;
  b: number;
}

function drawChallenge(random: () => number): Challenge {
  const pick = () => 11 + Math.floor(random() * 78);
  return { a: pick(), b: pick() };
}

/** Text shown for a PIN check that did not answer true/false. */
export function pinFailureText(error: unknown): string {
  const text = errorText(error);
  if (text.includes('not_implemented') || text.includes('not_configured')) return '';
  if (text.startsWith('locked')) return 'Demasiados intentos. Espera unos minutos.';
  return 'No se pudo verificar el PIN.';
}

export function AdultGate({ title, onPass, onCancel, random = Math.random }: AdultGateProps) {
  const titleId = useId();
  const [challenge, setChallenge] = useState<Challenge>(() => drawChallenge(random));
  const [answer, setAnswer] = useState('');
  const [feedback, setFeedback] = useState('');
  const [holding, setHolding] = useState(false);
  const [progress, setProgress] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const passedRef = useRef(false);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const frame = useRef<number | null>(null);
  const mounted = useRef(true);

  const correct = answer.trim() !== '' && Number(answer.trim()) === challenge.a + challenge.b;
  const correctRef = useRef(correct);
  correctRef.current = correct;

  const pass = useCallback(() => {
    if (passedRef.current || !mounted.current) return;
    passedRef.current = true;
    onPass();
  }, [onPass]);

  const stopHold = useCallback(() => {
    if (holdTimer.current !== null) clearTimeout(holdTimer.current);
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    holdTimer.current = null;
    frame.current = null;
    setHolding(false);
    setProgress(0);
  }, []);

  const restart = useCallback(() => {
    setFeedback(SOLVE_FIRST);
    setChallenge(drawChallenge(random));
    setAnswer('');
    inputRef.current?.focus();
  }, [random]);

  useEffect(() => {
    mounted.current = true;
    inputRef.current?.focus();
    return () => {
      mounted.current = false;
      if (holdTimer.current !== null) clearTimeout(holdTimer.current);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, []);

  // While the gate is open Escape does nothing and Tab always lands on the answer field.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
      } else if (e.key === 'Tab') {
        e.preventDefault();
        inputRef.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey, { capture: true });
    return () => window.removeEventListener('keydown', onKey, { capture: true });
  }, []);

  const verifyPin = (pin: string) => {
    kidSafeVerifyPin(pin).then(
      (ok) => {
        if (!mounted.current) return;
        if (ok === true) pass();
        else setFeedback('PIN incorrecto.');
      },
      (e: unknown) => {
        if (mounted.current) setFeedback(pinFailureText(e));
      },
    );
  };

  const onInput = (e: Event) => {
    const target = e.currentTarget as HTMLInputElement;
    const digits = target.value.replace(/\D+/g, '');
    if (target.value !== digits) target.value = digits;
    setAnswer(digits);
    setFeedback('');
    if (digits.length === 4) verifyPin(digits);
  };

  const startHold = (e: Event) => {
    if (e.type === 'touchstart') e.preventDefault();
    if (holdTimer.current !== null) return;
    if (!correctRef.current) {
      restart();
      return;
    }
    setFeedback('');
    setHolding(true);
    const started = performance.now();
    const step = () => {
      const elapsed = performance.now() - started;
      setProgress(Math.min(1, elapsed / HOLD_MS));
      frame.current = elapsed < HOLD_MS ? requestAnimationFrame(step) : null;
    };
    frame.current = requestAnimationFrame(step);
    holdTimer.current = setTimeout(() => {
      holdTimer.current = null;
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      if (correctRef.current) {
        setProgress(1);
        pass();
      } else {
        setHolding(false);
        setProgress(0);
        restart();
      }
    }, HOLD_MS);
  };

  const cancelHold = () => {
    if (holdTimer.current !== null) stopHold();
  };

  const { a, b } = challenge;
  return (
    <div class="korvik-gate" role="presentation">
      <div class="korvik-gate__card" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} class="korvik-gate__title">
          {title}
        </h2>
        <p class="korvik-gate__adults">Solo para adultos</p>
        <div class="korvik-gate__challenge">
          <span class="korvik-gate__sum" aria-hidden="true">
            {`${a} + ${b} =`}
          </span>
          <input
            ref={inputRef}
            class="korvik-gate__input"
            type="text"
            inputMode="numeric"
            pattern="[0-9]*"
            autoComplete="off"
            autoCorrect="off"
            spellcheck={false}
            placeholder="?"
            aria-label={`Cuánto es ${a} más ${b}`}
            value={answer}
            onInput={onInput}
          />
        </div>
        <p class="korvik-gate__feedback" role="alert">
          {feedback}
        </p>
        <button
          type="button"
          class="korvik-gate__hold"
          data-ready={String(correct)}
          data-holding={String(holding)}
          aria-disabled={!correct}
          onMouseDown={startHold}
          onTouchStart={startHold}
          onMouseUp={cancelHold}
          onMouseLeave={cancelHold}
          onTouchEnd={cancelHold}
          onTouchCancel={cancelHold}
        >
          <span class="korvik-gate__band" style={{ width: `${progress * 100}%` }} aria-hidden="true" />
          <span class="korvik-gate__hold-label">{holding ? 'Mantén pulsado...' : 'Mantén pulsado para continuar'}</span>
        </button>
        <button type="button" class="korvik-gate__back" onClick={onCancel}>
          Volver
        </button>
        <p class="korvik-gate__hint">Tip: si configuraste un PIN, escríbelo (4 dígitos).</p>
      </div>
    </div>
  );
}
