// The current lesson step: progress, title, visual aid and (in the check phase) the question, read-only.
import './lesson.css';
import type { CheckQuestion, LessonStep } from '../voice/types';
import { VisualAid } from './VisualAid';

export const LETTERS = ['A', 'B', 'C', 'D'] as const;

function Progress({ n, total }: { n: number; total: number }) {
  if (total <= 0) return null;
  return (
    <>
      <span class="kv-pill">
        Paso {n} de {total}
      </span>
      {total <= 7 && (
        <span class="kv-dots" aria-hidden="true">
          {Array.from({ length: total }, (_, i) => (
            <span key={i} class={`kv-dot${i < n ? ' kv-dot--done' : ''}`} />
          ))}
        </span>
      )}
    </>
  );
}

function ReadOnlyQuestion({ question, name }: { question: CheckQuestion; name: string }) {
  return (
    <div class="kv-question">
      <p class="kv-question-text">
        <span aria-hidden="true">🧠 </span>
        {question.q}
      </p>
      <div class="kv-options" role="radiogroup" aria-label={question.q}>
        {question.options.map((option, i) => (
          <label key={i} class="kv-readonly-option">
            <input type="radio" name={name} disabled checked={false} />
            <span class="kv-letter" aria-hidden="true">
              {LETTERS[i]}
            </span>
            <span>{option}</span>
          </label>
        ))}
      </div>
    </div>
  );
}

export function LessonStepCard({ step }: { step: LessonStep | null }) {
  if (step === null) return null;
  const n = step.index + 1;
  return (
    <section class="kv-card" aria-label={`Paso ${n} de ${step.total}`}>
      <div class="kv-card-head">
        <Progress n={n} total={step.total} />
        {step.title && <h2 class="kv-card-title">{step.title}</h2>}
      </div>
      {step.visual_spec && <VisualAid spec={step.visual_spec} />}
      {step.phase === 'check' && step.check_question && (
        <ReadOnlyQuestion question={step.check_question} name={`kv-check-${step.index}`} />
      )}
    </section>
  );
}
