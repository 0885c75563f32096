// Pieces shared by the five games: the round frame, feedback boxes, the main button and the result banner.
import type { ComponentChildren } from 'preact';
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

export function GameButton(props: { label: string; disabled?: boolean; onClick: () => void }) {
  return (
    <button type="button" class="kv-game-button" disabled={props.disabled ?? false} onClick={props.onClick}>
      {props.label}
    </button>
  );
}

interface RoundFrameProps {
  engine: RoundEngine;
  feedbackCorrect: string;
  feedbackRetry: string;
  explanation: string;
  /** Whether the body's current choice can be checked. */
  canCheck: boolean;
  /** Called on "Comprobar"; the body decides whether its current choice is right. */
  onCheck: () => void;
  children: ComponentChildren;
}

export function RoundFrame(props: RoundFrameProps) {
  const { engine } = props;
  const finished = engine.state.result !== null;
  const phase = engine.phase;
  const moveOn = phase === 'correct' || phase === 'revealed';
  return (
    <div class="kv-game-round">
      {!finished && (
        <p class="kv-game-progress">
          Ronda {engine.state.round + 1} de {engine.totalRounds}
        </p>
      )}
      {props.children}
      {!finished && phase === 'correct' && <SuccessBox text={props.feedbackCorrect} />}
      {!finished && (phase === 'retry' || phase === 'revealed') && (
        <RetryBox text={props.feedbackRetry} explanation={phase === 'revealed' ? props.explanation : undefined} />
      )}
      {!finished &&
        (moveOn ? (
          <GameButton label={engine.isLastRound ? '¡Terminé!' : 'Siguiente'} onClick={engine.next} />
        ) : (
          <GameButton label="Comprobar" disabled={!(engine.interactive && props.canCheck)} onClick={props.onCheck} />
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
