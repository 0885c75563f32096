// What the lesson director shows: the enrichment, the quiz question or the summary.
import type { DirectorStage } from '../voice/types';
import { EnrichmentCard } from './EnrichmentCard';
import { QuizCard } from './QuizCard';
import { SummaryCard } from './SummaryCard';

// Each enrichment message is a new object; numbering them gives every one a fresh card.
const enrichmentKeys = new WeakMap<object, number>();
let nextEnrichmentKey = 0;
function keyOf(message: object): number {
  let key = enrichmentKeys.get(message);
  if (key === undefined) {
    key = nextEnrichmentKey++;
    enrichmentKeys.set(message, key);
  }
  return key;
}

interface StageViewProps {
  stage: DirectorStage;
  sendEnrichmentDone: () => void;
  sendEvaluationAnswer: (index: number, choice: number) => void;
}

export function StageView({ stage, sendEnrichmentDone, sendEvaluationAnswer }: StageViewProps) {
  switch (stage.stage) {
    case 'idle':
      return null;
    case 'enrichment':
      return (
        <EnrichmentCard key={keyOf(stage.enrichment)} enrichment={stage.enrichment} onDone={sendEnrichmentDone} />
      );
    case 'quiz':
      return stage.question ? (
        <QuizCard
          key={stage.question.index}
          question={stage.question}
          feedback={stage.feedback}
          onAnswer={sendEvaluationAnswer}
        />
      ) : null;
    case 'wrap_up':
      return <SummaryCard wrapUp={stage.wrapUp} />;
  }
}
