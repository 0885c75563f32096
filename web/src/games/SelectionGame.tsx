// "Elige la respuesta": pick one option per round.
import { useState } from 'preact/hooks';
import type { SelectionGameConfig, SelectionRound } from './config';
import { type GameBodyProps, letter, ResultBanner, RoundFrame } from './GameParts';
import { type RoundEngine, useRoundEngine } from './roundEngine';

function SelectionRoundView(props: { round: SelectionRound; engine: RoundEngine; config: SelectionGameConfig }) {
  const { round, engine, config } = props;
  const [selected, setSelected] = useState<number | null>(null);
  return (
    <RoundFrame
      engine={engine}
      feedbackCorrect={config.feedback_correct_es}
      feedbackRetry={config.feedback_retry_es}
      explanation={round.explanation_es}
      answerKey={String(selected)}
      canCheck={selected !== null}
      onCheck={() => selected !== null && engine.check(selected === round.answer_idx)}
    >
      <p class="kv-game-prompt">{round.prompt_es}</p>
      <ul class="kv-option-list">
        {round.options_es.map((option, i) => (
          <li key={i}>
            <button
              type="button"
              class={`kv-option${selected === i ? ' kv-option--selected' : ''}`}
              aria-pressed={selected === i}
              disabled={!engine.interactive}
              onClick={() => setSelected(i)}
            >
              <span class="kv-badge" aria-hidden="true">
                {letter(i)}
              </span>
              <span>{option}</span>
            </button>
          </li>
        ))}
      </ul>
    </RoundFrame>
  );
}

export function SelectionGame({ config, onComplete, onRetry }: GameBodyProps<SelectionGameConfig>) {
  const engine = useRoundEngine(config.rounds.length, config.max_attempts_per_round, onComplete);
  const round = config.rounds[engine.state.round]!;
  return (
    <>
      <SelectionRoundView key={engine.state.round} round={round} engine={engine} config={config} />
      {engine.state.result && <ResultBanner result={engine.state.result} onRetry={onRetry} />}
    </>
  );
}
