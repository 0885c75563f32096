// Pieces shared by the five games: the round frame, feedback boxes, the main button and the result banner.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import type { GameResult } from './config';
import type { RoundEngine } from './roundEngine';

export function letter(index: number): string {
  return String.fromCharCode(65 + index);
}

export function SuccessBox({ text }: { text: string }) {
  return (
    <div class="kv-game-feedback kv-game-feedback--ok" role="status" aria-live="polite">
      <p>
        <span aria-hidden="true">🌟 </span>
        {text}
      </p>
    </div>
  );
}

export function RetryBox({ text, explanation }: { text: string; explanation?: string | undefined }) {
  return (
    <div class="kv-game-feedback kv-game-feedback--retry" role="status" aria-live="polite">
      <p>
        <span aria-hidden="true">💡 </span>
        {text}
      </p>
      {explanation !== undefined && <p class="kv-game-explanation">{explanation}</p>}
    </div>
  );
}

/**
 * The click of a double click, or a held Enter key, would land on whatever the first activation turned this button
 * into ("Comprobar" becomes "Siguiente", "Siguiente" the next round's "Comprobar"): only the first counts.
 */
export function isRepeatedActivation(event: { detail?: number; repeat?: boolean }): boolean {
  return (event.detail ?? 0) > 1 || event.repeat === true;
}

export function GameButton(props: { label: string; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      class="kv-game-button"
      disabled={props.disabled ?? false}
      onClick={(event) => {
        if (!isRepeatedActivation(event)) props.onClick();
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && isRepeatedActivation(event)) event.preventDefault();
      }}
    >
      {props.label}
    </button>
  );
}

/**
 * Remembers the answer that was last judged wrong, so that a second "Comprobar" on the very same answer (a double
 * tap, an impatient repeat) does not spend another attempt; any change to the answer makes it checkable again.
 */
export function useJudgedAnswer() {
  const judged = useRef<string | null>(null);
  return {
    alreadyJudged: (key: string) => judged.current === key,
    remember: (key: string) => {
      judged.current = key;
    },
  };
}

interface RoundFrameProps {
  engine: RoundEngine;
  /** The game's feedback texts. */
  game: { feedback_correct_es: string; feedback_retry_es: string };
  /** The round's prompt, shown above the body, and the explanation revealed when its attempts run out. */
  round: { prompt_es: string; explanation_es: string };
  /** Whether the body's current choice can be checked. */
  canCheck: boolean;
  /** The body's current choice as text; the same choice is never judged twice in a row. */
  answerKey: string;
  /** Called on "Comprobar"; the body decides whether its current choice is right. */
  onCheck: () => void;
  children: ComponentChildren;
}

export function RoundFrame(props: RoundFrameProps) {
  const { engine } = props;
  const finished = engine.state.result !== null;
  const phase = engine.phase;
  const moveOn = phase === 'correct' || phase === 'revealed';
  const judged = useJudgedAnswer();
  const check = () => {
    if (!engine.interactive || !props.canCheck) return;
    if (phase === 'retry' && judged.alreadyJudged(props.answerKey)) return;
    judged.remember(props.answerKey);
    props.onCheck();
  };
  return (
    <div class="kv-game-round">
      {!finished && (
        <p class="kv-game-progress">
          Ronda {engine.state.round + 1} de {engine.totalRounds}
        </p>
      )}
      <p class="kv-game-prompt">{props.round.prompt_es}</p>
      {props.children}
      {!finished && phase === 'correct' && <SuccessBox text={props.game.feedback_correct_es} />}
      {!finished && (phase === 'retry' || phase === 'revealed') && (
        <RetryBox
          text={props.game.feedback_retry_es}
          explanation={phase === 'revealed' ? props.round.explanation_es : undefined}
        />
      )}
      {!finished &&
        (moveOn ? (
          <GameButton label={engine.isLastRound ? '¡Terminé!' : 'Siguiente'} onClick={engine.next} />
        ) : (
          <GameButton label="Comprobar" disabled={!(engine.interactive && props.canCheck)} onClick={check} />
        ))}
    </div>
  );
}

export function ResultBanner({ result, onRetry }: { result: GameResult; onRetry: () => void }) {
  return (
    <div class={`kv-game-banner ${result.correct ? 'kv-game-banner--ok' : 'kv-game-banner--retry'}`} role="status">
      <span class="kv-game-banner-icon" aria-hidden="true">
        {result.correct ? '🌟' : '💪'}
      </span>
      <p class="kv-game-banner-title">{result.correct ? '¡Lo lograste!' : '¡Casi! Sigue intentando.'}</p>
      <p class="kv-game-banner-score">
        Acertaste {result.score} de {result.total}.
      </p>
      {!result.correct && <GameButton label="Intentar otra vez" onClick={onRetry} />}
    </div>
  );
}

/** What every game body receives from the game shell. */
export interface GameBodyProps<C> {
  config: C;
  run: number;
  onComplete: (result: GameResult) => void;
  onRetry: () => void;
}
