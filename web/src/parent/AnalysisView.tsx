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
  if (state.value === null) return <p class="kv-parent-muted">El análisis de esta sesión aún no está disponible.</p>;
  return <LoadedAnalysis analysis={state.value} />;
}

const orDash = (label: string) => (label !== '' ? label : '—');

function LoadedAnalysis({ analysis }: { analysis: Analysis }) {
  const summary = analysis.summary;
  const rationale = analysis.sentiment_rationale.trim();
  return (
    <div class="kv-parent-analysis">
      <div class="kv-parent-pills">
        <span class="kv-parent-pill kv-parent-pill--accent">Ánimo: {orDash(sentimentLabel(analysis.sentiment))}</span>
        <span class="kv-parent-pill kv-parent-pill--accent">
          Participación: {orDash(engagementLabel(analysis.engagement))}
        </span>
      </div>
      {summary !== '' && <p class="kv-parent-summary">{summary}</p>}
      {rationale !== '' && <p class="kv-parent-rationale">{rationale}</p>}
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
    <div class="kv-parent-tag-group" role="group" aria-label={title}>
      <p class="kv-parent-tag-title">{title}</p>
      <ul class="kv-parent-pills" role="list">
        {tags.map((tag, index) => (
          <li key={`${index}:${tag}`} class="kv-parent-pill">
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
    <div class="kv-parent-review" role="group" aria-label="Repaso de la clase">
      <div class="kv-parent-review-header">
        <p class="kv-parent-review-title">Repaso de la clase</p>
        <span class="kv-parent-pill kv-parent-pill--accent">
          {evaluation.items_correct} de {total} bien
        </span>
      </div>
      {items.length > 0 && (
        <ol class="kv-parent-review-items" role="list">
          {items.map((item, index) => (
            <li key={index} class="kv-parent-review-item">
              <span class="kv-parent-review-icon">{reviewIcon(item.correct)}</span>
              <span>{item.prompt}</span>
            </li>
          ))}
        </ol>
      )}
      {skipped > 0 && <p class="kv-parent-muted kv-parent-small">{skippedText(skipped)}</p>}
    </div>
  );
}
