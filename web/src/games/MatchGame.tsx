// "Une las parejas": join each left text with its right text; both columns are shuffled per run.
import { useMemo, useRef, useState } from 'preact/hooks';
import type { GameResult, MatchGameConfig } from './config';
import { GameButton, type GameBodyProps, ResultBanner, RetryBox, useJudgedAnswer } from './GameParts';
import { matchBoard } from './shuffle';

export const PAIR_COLOURS = ['#7FFFD4', '#FFD166', '#9F7AEA', '#6B4EFF', '#C9C0E8', '#9A91BE'] as const;

export function pairColour(leftIndex: number): string {
  return PAIR_COLOURS[leftIndex % PAIR_COLOURS.length]!;
}

export function MatchGame({ config, run, onComplete, onRetry }: GameBodyProps<MatchGameConfig>) {
  const { pairs } = config;
  const n = pairs.length;
  const { left: leftOrder, right: rightOrder } = useMemo(() => matchBoard(n, run), [n, run]);
  // matches[left pair index] = right pair index, or null.
  const [matches, setMatches] = useState<readonly (number | null)[]>(() => pairs.map(() => null));
  const [selectedLeft, setSelectedLeft] = useState<number | null>(null);
  const [showRetry, setShowRetry] = useState(false);
  const [result, setResult] = useState<GameResult | null>(null);
  const failedAttempts = useRef(0);
  const judged = useJudgedAnswer();
  const finished = result !== null;

  const tapLeft = (left: number) => {
    if (finished) return;
    if (matches[left] !== null) {
      setMatches((m) => m.map((r, i) => (i === left ? null : r)));
      setSelectedLeft(left);
      return;
    }
    setSelectedLeft((s) => (s === left ? null : left));
  };

  const tapRight = (right: number) => {
    if (finished) return;
    const owner = matches.indexOf(right);
    if (owner >= 0) {
      setMatches((m) => m.map((r, i) => (i === owner ? null : r)));
      return;
    }
    if (selectedLeft === null) return;
    const left = selectedLeft;
    setMatches((m) => m.map((r, i) => (i === left ? right : r)));
    setSelectedLeft(null);
    setShowRetry(false);
  };

  const allMatched = matches.every((r) => r !== null);

  const check = () => {
    if (finished || !allMatched) return;
    const board = matches.join(',');
    if (judged.alreadyJudged(board)) return;
    judged.remember(board);
    const score = matches.filter((r, i) => r === i).length;
    const right = score === n;
    if (!right) failedAttempts.current += 1;
    if (right || failedAttempts.current >= config.max_attempts_per_round) {
      const finalResult = { correct: right, score, total: n };
      setResult(finalResult);
      setSelectedLeft(null);
      setShowRetry(false);
      onComplete(finalResult);
    } else {
      setShowRetry(true);
    }
  };

  const leftRing = (left: number) => {
    if (!finished) return undefined;
    return matches[left] === left ? '0 0 0 2px #7FFFD4' : '0 0 0 2px #FFD166';
  };

  return (
    <div class="kv-game-round">
      <div class="kv-match-board">
        <div class="kv-match-column" role="group" aria-label="Columna izquierda">
          {leftOrder.map((left) => {
            const matched = matches[left] !== null;
            const colour = matched ? pairColour(left) : undefined;
            return (
              <button
                key={left}
                type="button"
                class={`kv-match-item${selectedLeft === left ? ' kv-match-item--selected' : ''}`}
                aria-label={`Une: ${pairs[left]!.left_es}`}
                aria-pressed={selectedLeft === left}
                disabled={finished}
                style={{ borderColor: colour, boxShadow: leftRing(left) }}
                onClick={() => tapLeft(left)}
              >
                {colour && <span class="kv-match-dot" style={{ background: colour }} aria-hidden="true" />}
                <span>{pairs[left]!.left_es}</span>
              </button>
            );
          })}
        </div>
        <div class="kv-match-column" role="group" aria-label="Columna derecha">
          {rightOrder.map((right) => {
            const owner = matches.indexOf(right);
            const colour = owner >= 0 ? pairColour(owner) : undefined;
            return (
              <button
                key={right}
                type="button"
                class="kv-match-item"
                aria-label={`Con: ${pairs[right]!.right_es}`}
                disabled={finished}
                style={{ borderColor: colour }}
                onClick={() => tapRight(right)}
              >
                {colour && <span class="kv-match-dot" style={{ background: colour }} aria-hidden="true" />}
                <span>{pairs[right]!.right_es}</span>
              </button>
            );
          })}
        </div>
      </div>
      {showRetry && <RetryBox text={config.feedback_retry_es} />}
      {!finished && <GameButton label="Comprobar" disabled={!allMatched} onClick={check} />}
      {finished && (
        <ul class="kv-solution-list">
          {pairs.map((pair, i) => (
            <li key={i}>
              {pair.left_es} → {pair.right_es}: {pair.explanation_es}
            </li>
          ))}
        </ul>
      )}
      {result && <ResultBanner result={result} onRetry={onRetry} />}
    </div>
  );
}
