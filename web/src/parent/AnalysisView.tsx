import type { Analysis, EvaluationResult } from '../api/types';
import { engagementLabel, reviewIcon, sentimentLabel, skippedText } from './format';
import { LOADING } from './resource';
import { ResourceStatus } from './ResourceStatus';
import type { AnalysisState } from './sessions';

/** The analysis part of an open session row. */
export function AnalysisView({ state }: { state: AnalysisState | undefined }) {
  if (!state || state.kind !== 'ready') {
    return <ResourceStatus state={state ?? LOADING} loadingText="Cargando análisis..." />;
  }
  if (state.value === null) return <p class="pa-muted">El análisis de esta sesión aún no está disponible.</p>;
  return <LoadedAnalysis analysis={state.value} />;
}

const orDash = (label: string) => (label !== '' ? label : '—');

function LoadedAnalysis({ analysis }: { analysis: Analysis }) {
  const summary = analysis.summary;
  const rationale = analysis.sentiment_rationale.trim();
  return (
    <div class="pa-analysis">
      <div class="pa-pills">
        <span class="pa-pill pa-pill--accent">Ánimo: {orDash(sentimentLabel(analysis.sentiment))}</span>
        <span class="pa-pill pa-pill--accent">Participación: {orDash(engagementLabel(analysis.engagement))}</span>
      </div>
      {summary !== '' && <p class="pa-summary">{summary}</p>}
      {rationale !== '' && <p class="pa-rationale">{rationale}</p>}
      <TagGroup title="Temas" tags={analysis.topics} />
      <TagGroup title="Intereses" tags={analysis.interests} />
      <TagGroup title="Dónde necesitó apoyo" tags={analysis.difficulties} />
      <ReviewBox evaluation={analysis.evaluation_result} />
    </div>
  );
}

function TagGroup({ title, tags }: { title: string; tags: string[] }) {
  if (tags.length === 0) return null;
  return (
    <div class="pa-tag-group" role="group" aria-label={title}>
      <p class="pa-tag-title">{title}</p>
      <ul class="pa-pills" role="list">
        {tags.map((tag, index) => (
          <li key={`${index}:${tag}`} class="pa-pill">
            {tag}
          </li>
        ))}
      </ul>
    </div>
  );
}

function ReviewBox({ evaluation }: { evaluation: EvaluationResult | null }) {
  if (evaluation === null) return null;
  const total = evaluation.items_total;
  if (total <= 0) return null;
  const { skipped, per_item: items } = evaluation;
  return (
    <div class="pa-review" role="group" aria-label="Repaso de la clase">
      <div class="pa-review-header">
        <p class="pa-review-title">Repaso de la clase</p>
        <span class="pa-pill pa-pill--accent">
          {evaluation.items_correct} de {total} bien
        </span>
      </div>
      {items.length > 0 && (
        <ol class="pa-review-items" role="list">
          {items.map((item, index) => (
            <li key={index} class="pa-review-item">
              <span class="pa-review-icon">{reviewIcon(item.correct)}</span>
              <span>{item.prompt}</span>
            </li>
          ))}
        </ol>
      )}
      {skipped > 0 && <p class="pa-muted pa-small">{skippedText(skipped)}</p>}
    </div>
  );
}
