// One quiz question answered by tapping; locks on the first tap and shows the service's feedback.
import { useRef, useState } from 'preact/hooks';
import './lesson.css';
import type { EvaluationFeedback, EvaluationQuestion } from '../voice/types';

type OptionLook = 'idle' | 'selected' | 'correct' | 'wrong' | 'dimmed';

function letter(i: number): string {
  return String.fromCharCode(65 + i);
}

interface QuizCardProps {
  question: EvaluationQuestion;
  feedback: EvaluationFeedback | null;
  onAnswer: (index: number, choice: number) => void;
}

/** Key it by the question index: a question with another index starts a fresh card. */
export function QuizCard({ question, feedback, onAnswer }: QuizCardProps) {
  const [selected, setSelected] = useState<number | null>(null);
  const verdict = feedback !== null && feedback.index === question.index ? feedback : null;
  const locked = selected !== null || verdict !== null;
  const n = question.index + 1;
  const heading = `Pregunta ${n} de ${question.total}`;

  const look = (i: number): OptionLook => {
    if (verdict) {
      if (i === verdict.answer_idx) return 'correct';
      if (i === selected) return 'wrong';
      return 'dimmed';
    }
    return i === selected ? 'selected' : 'idle';
  };

  const choose = (i: number) => {
    if (locked) return;
    setSelected(i);
    onAnswer(question.index, i);
  };

  // A radio group is one tab stop: the chosen option, or the first. Arrow keys move between the options without
  // choosing (a choice is final here, so it takes Space, Enter or a tap); the options stay focusable once locked,
  // so focus never falls off the card and the verdict can still be read option by option.
  const options = useRef<(HTMLButtonElement | null)[]>([]);
  const tabStop = selected ?? verdict?.answer_idx ?? 0;
  const onKeyDown = (event: KeyboardEvent, i: number) => {
    const count = question.options.length;
    const moves: Record<string, number> = {
      ArrowDown: (i + 1) % count,
      ArrowRight: (i + 1) % count,
      ArrowUp: (i - 1 + count) % count,
      ArrowLeft: (i - 1 + count) % count,
      Home: 0,
      End: count - 1,
    };
    const to = moves[event.key];
    if (to === undefined) return;
    event.preventDefault();
    options.current[to]?.focus();
  };
  const announcement = verdict
    ? `${verdict.correct ? '¡Correcto!' : 'No era esa.'} La respuesta es ${letter(verdict.answer_idx)}: ${question.options[verdict.answer_idx] ?? ''}.`
    : '';

  return (
    <section class="kv-card" aria-label={heading}>
      <div class="kv-card-head">
        <span class="kv-pill">
          <span aria-hidden="true">🎯</span> {heading}
        </span>
      </div>
      <p class="kv-question-text">
        <span aria-hidden="true">🧠 </span>
        {question.q}
      </p>
      <div class="kv-options" role="radiogroup" aria-label="Opciones de respuesta">
        {question.options.map((option, i) => {
          const state = look(i);
          return (
            <button
              key={i}
              ref={(el) => {
                options.current[i] = el;
              }}
              type="button"
              role="radio"
              aria-checked={i === selected}
              aria-disabled={locked}
              tabIndex={i === tabStop ? 0 : -1}
              class={`kv-quiz-option kv-quiz-option--${state}`}
              data-state={state}
              onClick={() => choose(i)}
              onKeyDown={(event) => onKeyDown(event, i)}
            >
              <span class="kv-letter" aria-hidden="true">
                {letter(i)}
              </span>
              <span>{option}</span>
              {state === 'correct' && (
                <span class="kv-quiz-mark" aria-hidden="true">
                  ✅
                </span>
              )}
              {state === 'wrong' && (
                <span class="kv-quiz-mark" aria-hidden="true">
                  ❌
                </span>
              )}
            </button>
          );
        })}
      </div>
      {/* One live region from the start, so that the waiting line and the verdict are both announced. */}
      <div role="status" aria-live="polite" class="kv-quiz-live">
        {selected !== null && verdict === null && <p class="kv-quiz-status">Korvik está revisando…</p>}
        {verdict && (
          <div class={`kv-quiz-feedback ${verdict.correct ? 'kv-quiz-feedback--ok' : 'kv-quiz-feedback--wrong'}`}>
            <span aria-hidden="true">{verdict.correct ? '🌟' : '💡'}</span>
            <span class="kv-sr-only">{announcement}</span>
            <span>{verdict.explanation}</span>
          </div>
        )}
      </div>
    </section>
  );
}
