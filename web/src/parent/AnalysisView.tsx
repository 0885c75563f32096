import { asText, engagementLabel, reviewIcon, sentimentLabel, skippedText } from './format';
import { isRecord, recordsIn, textsIn } from './records';
import type { AnalysisState } from './sessions';
import type { Analysis, ReviewItem } from './types';

/** The analysis part of an open session row. */
export function AnalysisView({ state }: { state: AnalysisState | undefined }) {
  if (!state || state.kind === 'loading') {
    return (
      <p class="pa-muted" role="status">
        Cargando análisis...
      </p>
    );
  }
  if (state.kind === 'none') return <p class="pa-muted">El análisis de esta sesión aún no está disponible.</p>;
  if (state.kind === 'error') {
    return (
      <p class="pa-alert" role="alert">
        {state.message}
      </p>
    );
  }
  return <LoadedAnalysis analysis={state.analysis} />;
}

const orDash = (label: string) => (label !== '' ? label : '—');

function LoadedAnalysis({ analysis }: { analysis: Analysis }) {
  const summary = asText(analysis.summary);
  const rationale = asText(analysis.sentiment_rationale).trim();
  return (
    <div class="pa-analysis">
      <div class="pa-pills">
        <span class="pa-pill pa-pill--accent">Ánimo: {orDash(sentimentLabel(analysis.sentiment))}</span>
        <span class="pa-pill pa-pill--accent">Participación: {orDash(engagementLabel(analysis.engagement))}</span>
      </div>
      {summary !== '' && <p class="pa-summary">{summary}</p>}
      {rationale !== '' && <p class="pa-rationale">{rationale}</p>}
      <TagGroup title="Temas" tags={textsIn(analysis.topics)} />
      <TagGroup title="Intereses" tags={textsIn(analysis.interests)} />
      <TagGroup title="Dónde necesitó apoyo" tags={textsIn(analysis.difficulties)} />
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

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function ReviewBox({ evaluation }: { evaluation: unknown }) {
  if (!isRecord(evaluation)) return null;
  const total = count(evaluation.items_total);
  if (total <= 0) return null;
  const skipped = count(evaluation.skipped);
  const items = recordsIn<ReviewItem>(evaluation.per_item) ?? [];
  return (
    <div class="pa-review" role="group" aria-label="Repaso de la clase">
      <div class="pa-review-header">
        <p class="pa-review-title">Repaso de la clase</p>
        <span class="pa-pill pa-pill--accent">
          {count(evaluation.items_correct)} de {total} bien
        </span>
      </div>
      {items.length > 0 && (
        <ol class="pa-review-items" role="list">
          {items.map((item, index) => (
            <li key={index} class="pa-review-item">
              <span class="pa-review-icon">{reviewIcon(item.correct)}</span>
              <span>{asText(item.prompt)}</span>
            </li>
          ))}
        </ol>
      )}
      {skipped > 0 && <p class="pa-muted pa-small">{skippedText(skipped)}</p>}
    </div>
  );
}
