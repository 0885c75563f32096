// "Elige la respuesta": pick one option per round.
import { useState } from 'preact/hooks';
import type { SelectionGameConfig } from './config';
import { type GameBodyProps, letter, RoundFrame } from './GameParts';
import { RoundGame, type RoundProps } from './RoundGame';

function SelectionRoundView(props: RoundProps<SelectionGameConfig>) {
  const { round, engine, config } = props;
  const [selected, setSelected] = useState<number | null>(null);
  return (
    <RoundFrame
      engine={engine}
      game={config}
      round={round}
      answerKey={String(selected)}
      canCheck={selected !== null}
      onCheck={() => selected !== null && engine.check(selected === round.answer_idx)}
    >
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

export function SelectionGame(props: GameBodyProps<SelectionGameConfig>) {
  return <RoundGame {...props} Round={SelectionRoundView} />;
}
