// "Clasifica cada uno": place every item in a category box, then check the whole board.
import { useRef, useState } from 'preact/hooks';
import type { ClassifyGameConfig, GameResult } from './config';
import { GameButton, type GameBodyProps, ResultBanner, RetryBox, useJudgedAnswer } from './GameParts';

export function ClassifyGame({ config, onComplete, onRetry }: GameBodyProps<ClassifyGameConfig>) {
  const { items, categories_es: categories } = config;
  const [placement, setPlacement] = useState<readonly (number | null)[]>(() => items.map(() => null));
  const [selected, setSelected] = useState<number | null>(null);
  const [showRetry, setShowRetry] = useState(false);
  const [result, setResult] = useState<GameResult | null>(null);
  const failedAttempts = useRef(0);
  const judged = useJudgedAnswer();
  const finished = result !== null;

  const place = (category: number) => {
    if (finished || selected === null) return;
    setPlacement((p) => p.map((c, i) => (i === selected ? category : c)));
    setSelected(null);
    setShowRetry(false);
  };

  const unplace = (item: number) => {
    if (finished) return;
    setPlacement((p) => p.map((c, i) => (i === item ? null : c)));
  };

  const toggleSelected = (item: number) => {
    if (finished) return;
    setSelected((s) => (s === item ? null : item));
  };

  const check = () => {
    if (finished || placement.some((c) => c === null)) return;
    const board = placement.join(',');
    if (judged.alreadyJudged(board)) return;
    judged.remember(board);
    const score = items.filter((item, i) => placement[i] === item.category_idx).length;
    const right = score === items.length;
    if (!right) failedAttempts.current += 1;
    if (right || failedAttempts.current >= config.max_attempts_per_round) {
      const finalResult = { correct: right, score, total: items.length };
      setResult(finalResult);
      setSelected(null);
      setShowRetry(false);
      onComplete(finalResult);
    } else {
      setShowRetry(true);
    }
  };

  const pool = items.map((_, i) => i).filter((i) => placement[i] === null);
  const allPlaced = pool.length === 0;
  const boxesOpen = selected !== null && !finished;

  return (
    <div class="kv-game-round">
      <div class="kv-pool" role="group" aria-label="Elementos para clasificar">
        {allPlaced ? (
          <p class="kv-pool-empty">Todos están en una caja. ¡Revisa y pulsa Comprobar!</p>
        ) : (
          pool.map((i) => (
            <button
              key={i}
              type="button"
              class={`kv-chip${selected === i ? ' kv-chip--selected' : ''}`}
              aria-pressed={selected === i}
              disabled={finished}
              onClick={() => toggleSelected(i)}
            >
              {items[i]!.label_es}
            </button>
          ))
        )}
      </div>
      <div class="kv-categories" role="group" aria-label="Categorías">
        {categories.map((name, c) => (
          <div key={c} class={`kv-category${boxesOpen ? ' kv-category--open' : ''}`} onClick={() => place(c)}>
            <button
              type="button"
              class="kv-category-name"
              aria-label={`Poner en ${name}`}
              disabled={!boxesOpen}
              onClick={(event) => {
                event.stopPropagation();
                place(c);
              }}
            >
              {name}
            </button>
            <div class="kv-category-chips">
              {items.map((item, i) => {
                if (placement[i] !== c) return null;
                const mark = finished ? (item.category_idx === c ? ' kv-chip--right' : ' kv-chip--wrong') : '';
                return (
                  <button
                    key={i}
                    type="button"
                    class={`kv-chip kv-chip--placed${mark}`}
                    disabled={finished}
                    onClick={(event) => {
                      event.stopPropagation();
                      unplace(i);
                    }}
                  >
                    {item.label_es}
                  </button>
                );
              })}
            </div>
          </div>
        ))}
      </div>
      {showRetry && <RetryBox text={config.feedback_retry_es} />}
      {!finished && <GameButton label="Comprobar" disabled={!allPlaced} onClick={check} />}
      {finished && (
        <ul class="kv-solution-list">
          {items.map((item, i) => (
            <li key={i}>
              {item.label_es}: {item.explanation_es}
            </li>
          ))}
        </ul>
      )}
      {result && <ResultBanner result={result} onRetry={onRetry} />}
    </div>
  );
}
