// Closing summary of the lesson.
import './lesson.css';
import type { WrapUpMessage } from '../voice/types';

function quizVerdict(score: number, total: number): string {
  if (score === total) return '¡Perfecto! Lo dominaste 🌟';
  if (score > 0) return '¡Muy bien! Cada vez más cerca 💪';
  return '¡Buen intento! Practicar es aprender ✨';
}

export function SummaryCard({ wrapUp }: { wrapUp: WrapUpMessage }) {
  const steps = wrapUp.steps_completed;
  return (
    <section class="kv-card kv-summary" aria-label="Resumen de la clase">
      <span class="kv-summary-icon" aria-hidden="true">
        🎉
      </span>
      <h2 class="kv-summary-title">¡Terminaste la clase!</h2>
      <div class="kv-summary-box">
        <p>
          <span aria-hidden="true">📚 </span>Recorriste <strong>{steps}</strong> {steps === 1 ? 'paso' : 'pasos'}
        </p>
      </div>
      {wrapUp.quiz_total > 0 && (
        <div class="kv-summary-box kv-summary-box--quiz">
          <p>
            <span aria-hidden="true">⭐ </span>Quiz:{' '}
            <strong>
              {wrapUp.quiz_score} de {wrapUp.quiz_total}
            </strong>
          </p>
          <p>{quizVerdict(wrapUp.quiz_score, wrapUp.quiz_total)}</p>
        </div>
      )}
    </section>
  );
}
