// What the lesson director shows: the enrichment, the quiz question or the summary.
import { useRef } from 'preact/hooks';
import { useFocusWhenLost } from '../ui/focus';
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

/** Which card is on show: a new value means a new card. */
function cardKey(stage: DirectorStage): string {
  switch (stage.stage) {
    case 'idle':
      return 'idle';
    case 'enrichment':
      return `enrichment:${keyOf(stage.enrichment)}`;
    case 'quiz':
      return stage.question ? `quiz:${stage.question.index}` : 'quiz';
    case 'wrap_up':
      return 'wrap_up';
  }
}

export function StageView(props: StageViewProps) {
  const box = useRef<HTMLDivElement>(null);
  // When the card the child was on goes away (after "Ya terminé", an answered question), focus goes to the new card.
  useFocusWhenLost(cardKey(props.stage), () => box.current?.querySelector<HTMLElement>('section') ?? null);
  const empty = props.stage.stage === 'idle' || (props.stage.stage === 'quiz' && !props.stage.question);
  if (empty) return null;
  return (
    <div ref={box} class="kv-stage">
      <StageCard {...props} />
    </div>
  );
}

function StageCard({ stage, sendEnrichmentDone, sendEvaluationAnswer }: StageViewProps) {
  switch (stage.stage) {
    case 'idle':
      return null;
    case 'enrichment':
      return <EnrichmentCard key={keyOf(stage.enrichment)} enrichment={stage.enrichment} onDone={sendEnrichmentDone} />;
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
