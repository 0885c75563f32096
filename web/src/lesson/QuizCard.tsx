// One quiz question answered by tapping; locks on the first tap and shows the service's feedback.
import { useState } from 'preact/hooks';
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
              type="button"
              role="radio"
              aria-checked={i === selected}
              class={`kv-quiz-option kv-quiz-option--${state}`}
              disabled={locked}
              data-state={state}
              onClick={() => choose(i)}
            >
              <span class="kv-letter" aria-hidden="true">
                {letter(i)}
              </span>
              <span>{option}</span>
              {state === 'correct' && <span class="kv-quiz-mark" aria-hidden="true">✅</span>}
              {state === 'wrong' && <span class="kv-quiz-mark" aria-hidden="true">❌</span>}
            </button>
          );
        })}
      </div>
      {selected !== null && verdict === null && (
        <p class="kv-quiz-status" role="status" aria-live="polite">
          Korvik está revisando…
        </p>
      )}
      {verdict && (
        <div
          class={`kv-quiz-feedback ${verdict.correct ? 'kv-quiz-feedback--ok' : 'kv-quiz-feedback--wrong'}`}
          role="status"
          aria-live="polite"
        >
          <span aria-hidden="true">{verdict.correct ? '🌟' : '💡'}</span>
          <span>{verdict.explanation}</span>
        </div>
      )}
    </section>
  );
}
