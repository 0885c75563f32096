// Confirmation before every action reserved to adults: a small sum plus a 1.5 s press-and-hold, or a 4-digit PIN.
// The gate gives away nothing about the sum before a full hold: the button looks and behaves the same for a
// right and a wrong answer. A wrong answer after a full hold costs a new sum and a wait that grows with every
// miss, so guessing is slow; the misses count for the whole page, so closing and reopening the gate does not
// skip the wait. The hold works with the pointer, a finger, or Enter/Space held on the button.
import { useCallback, useEffect, useId, useRef, useState } from 'preact/hooks';
import { errorText } from '../shared/host';
import { kidSafeVerifyPin } from './commands';

export const HOLD_MS = 1500;
export const SOLVE_FIRST = 'Resuelve la operación primero.';
export const HOLD_LABEL = 'Mantén pulsado para continuar';
export const HOLDING_LABEL = 'Mantén pulsado...';
export const WAIT_LABEL = 'Espera un momento...';
/** Wait after the 1st, 2nd, 3rd... wrong answer; the last one repeats. */
export const WRONG_ANSWER_WAITS_MS = [2000, 4000, 8000, 16_000, 30_000] as const;

// Page-wide: misses since the last pass, and the monotonic time until which the hold button does not answer.
let misses = 0;
let lockedUntil = Number.NEGATIVE_INFINITY;

export function waitAfterMiss(missCount: number): number {
  const i = Math.min(Math.max(missCount, 1), WRONG_ANSWER_WAITS_MS.length) - 1;
  return WRONG_ANSWER_WAITS_MS[i]!;
}

/** Forgets earlier misses (tests only). */
export function resetAdultGateMisses(): void {
  misses = 0;
  lockedUntil = Number.NEGATIVE_INFINITY;
}

const HOLD_KEYS = new Set(['Enter', ' ', 'Spacebar']);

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
  const [waiting, setWaiting] = useState(() => lockedUntil > performance.now());
  const inputRef = useRef<HTMLInputElement>(null);
  const holdRef = useRef<HTMLButtonElement>(null);
  const backRef = useRef<HTMLButtonElement>(null);
  const waitTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const passedRef = useRef(false);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const frame = useRef<number | null>(null);
  const mounted = useRef(true);

  const correct = answer.trim() !== '' && Number(answer.trim()) === challenge.a + challenge.b;
  const correctRef = useRef(correct);
  correctRef.current = correct;
  const answerRef = useRef(answer);
  answerRef.current = answer;

  const pass = useCallback(() => {
    if (passedRef.current || !mounted.current) return;
    passedRef.current = true;
    resetAdultGateMisses();
    onPass();
  }, [onPass]);

  const waitForLock = useCallback(() => {
    if (waitTimer.current !== null) clearTimeout(waitTimer.current);
    const left = lockedUntil - performance.now();
    if (left <= 0) {
      waitTimer.current = null;
      setWaiting(false);
      return;
    }
    setWaiting(true);
    waitTimer.current = setTimeout(() => {
      waitTimer.current = null;
      if (mounted.current) setWaiting(false);
    }, left);
  }, []);

  const stopHold = useCallback(() => {
    if (holdTimer.current !== null) clearTimeout(holdTimer.current);
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    holdTimer.current = null;
    frame.current = null;
    setHolding(false);
    setProgress(0);
  }, []);

  /** A full hold with a wrong answer: a new sum, an empty field and a wait that grows with each miss. */
  const miss = useCallback(() => {
    misses += 1;
    lockedUntil = performance.now() + waitAfterMiss(misses);
    setFeedback(SOLVE_FIRST);
    setChallenge(drawChallenge(random));
    setAnswer('');
    waitForLock();
    inputRef.current?.focus();
  }, [random, waitForLock]);

  useEffect(() => {
    mounted.current = true;
    inputRef.current?.focus();
    waitForLock();
    return () => {
      mounted.current = false;
      if (holdTimer.current !== null) clearTimeout(holdTimer.current);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      if (waitTimer.current !== null) clearTimeout(waitTimer.current);
    };
  }, [waitForLock]);

  // While the gate is open Escape does nothing and Tab cycles through the gate's own controls (answer field,
  // hold button, "Volver"), so the focus never leaves the dialog and a keyboard can still reach the button.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
      } else if (e.key === 'Tab') {
        e.preventDefault();
        const order = [inputRef.current, holdRef.current, backRef.current].filter(
          (el): el is HTMLInputElement | HTMLButtonElement => el !== null,
        );
        const at = order.indexOf(document.activeElement as HTMLInputElement | HTMLButtonElement);
        const next = at < 0 ? 0 : (at + (e.shiftKey ? order.length - 1 : 1)) % order.length;
        order[next]?.focus();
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
    if (lockedUntil > performance.now()) return;
    // An empty field is plain to see; anything typed is only judged after the full hold.
    if (answerRef.current.trim() === '') {
      setFeedback(SOLVE_FIRST);
      inputRef.current?.focus();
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
        miss();
      }
    }, HOLD_MS);
  };

  const cancelHold = () => {
    if (holdTimer.current !== null) stopHold();
  };

  const onHoldKeyDown = (e: KeyboardEvent) => {
    if (!HOLD_KEYS.has(e.key)) return;
    e.preventDefault();
    if (!e.repeat) startHold(e);
  };

  const onHoldKeyUp = (e: KeyboardEvent) => {
    if (!HOLD_KEYS.has(e.key)) return;
    e.preventDefault();
    cancelHold();
  };

  const { a, b } = challenge;
  return (
    <div class="kv-gate" role="presentation">
      <div class="kv-gate__card" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} class="kv-gate__title">
          {title}
        </h2>
        <p class="kv-gate__adults">Solo para adultos</p>
        <div class="kv-gate__challenge">
          <span class="kv-gate__sum" aria-hidden="true">
            {`${a} + ${b} =`}
          </span>
          <input
            ref={inputRef}
            class="kv-gate__input"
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
        <p class="kv-gate__feedback" role="alert">
          {feedback}
        </p>
        <button
          ref={holdRef}
          type="button"
          class="kv-gate__hold"
          data-holding={String(holding)}
          data-waiting={String(waiting)}
          aria-disabled={waiting}
          onMouseDown={startHold}
          onTouchStart={startHold}
          onKeyDown={onHoldKeyDown}
          onMouseUp={cancelHold}
          onMouseLeave={cancelHold}
          onTouchEnd={cancelHold}
          onTouchCancel={cancelHold}
          onKeyUp={onHoldKeyUp}
          onBlur={cancelHold}
        >
          <span class="kv-gate__band" style={{ width: `${progress * 100}%` }} aria-hidden="true" />
          <span class="kv-gate__hold-label">{waiting ? WAIT_LABEL : holding ? HOLDING_LABEL : HOLD_LABEL}</span>
        </button>
        <button ref={backRef} type="button" class="kv-gate__back" onClick={onCancel}>
          Volver
        </button>
        <p class="kv-gate__hint">Tip: si configuraste un PIN, escríbelo (4 dígitos).</p>
      </div>
    </div>
  );
}
