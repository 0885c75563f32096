// Round engine shared by the shade, selection and order games: rounds answered with a limited number of failed
// attempts each, a score, and one result when the last round is left.
import { useCallback, useRef, useState } from 'preact/hooks';
import type { GameResult } from './config';

export type RoundPhase = 'answering' | 'correct' | 'revealed';

export interface RoundState {
  round: number;
  failedAttempts: number;
  retry: boolean;
  score: number;
  phase: RoundPhase;
  result: GameResult | null;
}

export const initialRoundState: RoundState = {
  round: 0,
  failedAttempts: 0,
  retry: false,
  score: 0,
  phase: 'answering',
  result: null,
};

export function checkRound(state: RoundState, right: boolean, maxAttempts: number): RoundState {
  if (state.phase !== 'answering' || state.result !== null) return state;
  if (right) return { ...state, score: state.score + 1, phase: 'correct' };
  const failedAttempts = state.failedAttempts + 1;
  if (failedAttempts >= maxAttempts) return { ...state, failedAttempts, phase: 'revealed' };
  return { ...state, failedAttempts, retry: true };
}

export function nextRound(state: RoundState, totalRounds: number): RoundState {
  if (state.phase === 'answering' || state.result !== null) return state;
  if (state.round + 1 >= totalRounds) {
    return { ...state, result: { correct: state.score === totalRounds, score: state.score, total: totalRounds } };
  }
  return { ...state, round: state.round + 1, failedAttempts: 0, retry: false, phase: 'answering' };
}

/** The phase as the screen reads it: "retry" while still answering after a wrong check. */
export function visiblePhase(state: RoundState): RoundPhase | 'retry' {
  return state.phase === 'answering' && state.retry ? 'retry' : state.phase;
}

export function isInteractive(state: RoundState): boolean {
  return state.phase === 'answering' && state.result === null;
}

export interface RoundEngine {
  state: RoundState;
  phase: RoundPhase | 'retry';
  interactive: boolean;
  totalRounds: number;
  isLastRound: boolean;
  check: (right: boolean) => void;
  next: () => void;
}

export function useRoundEngine(
  totalRounds: number,
  maxAttempts: number,
  onComplete: (result: GameResult) => void,
): RoundEngine {
  const [state, setState] = useState(initialRoundState);
  // The ref mirrors the latest state so two quick taps never act on a stale copy.
  const current = useRef(state);
  const completeRef = useRef(onComplete);
  completeRef.current = onComplete;

  const apply = useCallback((next: RoundState) => {
    const before = current.current;
    if (next === before) return;
    current.current = next;
    setState(next);
    if (next.result !== null && before.result === null) completeRef.current(next.result);
  }, []);

  const check = useCallback(
    (right: boolean) => apply(checkRound(current.current, right, maxAttempts)),
    [apply, maxAttempts],
  );
  const next = useCallback(() => apply(nextRound(current.current, totalRounds)), [apply, totalRounds]);

  return {
    state,
    phase: visiblePhase(state),
    interactive: isInteractive(state),
    totalRounds,
    isLastRound: state.round + 1 >= totalRounds,
    check,
    next,
  };
}
