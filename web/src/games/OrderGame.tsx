// "Ponlo en orden": move items up and down until the arrangement matches the expected order.
import { useState } from 'preact/hooks';
import type { OrderGameConfig } from './config';
import { type GameBodyProps, RoundFrame } from './GameParts';
import { RoundGame, type RoundProps } from './RoundGame';

/** Moves the item by one place (delta −1 up, +1 down); the item is found by value so stale positions are harmless. */
function move(list: readonly number[], itemIndex: number, delta: number): readonly number[] {
  const from = list.indexOf(itemIndex);
  const to = from + delta;
  if (from < 0 || to < 0 || to >= list.length) return list;
  const next = [...list];
  next[from] = list[to]!;
  next[to] = itemIndex;
  return next;
}

function OrderRoundView(props: RoundProps<OrderGameConfig>) {
  const { round, engine, config } = props;
  // The arrangement holds indices into items_es, starting in configuration order.
  const [arrangement, setArrangement] = useState<readonly number[]>(() => round.items_es.map((_, i) => i));
  const last = arrangement.length - 1;
  const isRight = () => arrangement.every((itemIndex, position) => itemIndex === round.correct_order[position]);
  return (
    <RoundFrame
      engine={engine}
      game={config}
      round={round}
      answerKey={arrangement.join(',')}
      canCheck
      onCheck={() => engine.check(isRight())}
    >
      <ol class="kv-option-list" aria-label="Lista para ordenar">
        {arrangement.map((itemIndex, position) => {
          const item = round.items_es[itemIndex]!;
          return (
            <li key={itemIndex} class="kv-order-row">
              <span class="kv-badge" aria-hidden="true">
                {position + 1}
              </span>
              <span class="kv-order-item">{item}</span>
              <button
                type="button"
                class="kv-arrow"
                aria-label={`Subir ${item}`}
                disabled={!engine.interactive || position === 0}
                onClick={() => setArrangement((a) => move(a, itemIndex, -1))}
              >
                ↑
              </button>
              <button
                type="button"
                class="kv-arrow"
                aria-label={`Bajar ${item}`}
                disabled={!engine.interactive || position === last}
                onClick={() => setArrangement((a) => move(a, itemIndex, 1))}
              >
                ↓
              </button>
            </li>
          );
        })}
      </ol>
    </RoundFrame>
  );
}

export function OrderGame(props: GameBodyProps<OrderGameConfig>) {
  return <RoundGame {...props} Round={OrderRoundView} />;
}
