// "Sombrea la fracción": shade as many wedges of a circle as the target says, whichever they are.
import { useState } from 'preact/hooks';
import type { ShadeGameConfig } from './config';
import { CIRCLE_CENTER, CIRCLE_RADIUS, CIRCLE_SIZE, wedgePath } from './geometry';
import { type GameBodyProps, RoundFrame } from './GameParts';
import { RoundGame, type RoundProps } from './RoundGame';

function ShadeRoundView({ round, engine, config }: RoundProps<ShadeGameConfig>) {
  const m = round.whole_parts;
  const [shaded, setShaded] = useState<ReadonlySet<number>>(() => new Set());
  const interactive = engine.interactive;

  const toggle = (k: number) => {
    if (!interactive) return;
    setShaded((prev) => {
      const next = new Set(prev);
      if (next.has(k)) next.delete(k);
      else next.add(k);
      return next;
    });
  };

  const sliceProps = (k: number) => {
    const on = shaded.has(k);
    return {
      class: 'kv-shade-slice',
      role: 'button' as const,
      tabIndex: interactive ? 0 : -1,
      'aria-pressed': on,
      'aria-disabled': !interactive,
      'aria-label': `Porción ${k + 1} de ${m}, ${on ? 'sombreada' : 'sin sombrear'}`,
      fill: on ? '#6B4EFF' : '#2A1F50',
      stroke: '#9F7AEA',
      onClick: () => toggle(k),
      onKeyDown: (event: KeyboardEvent) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          toggle(k);
        }
      },
    };
  };

  return (
    <RoundFrame
      engine={engine}
      game={config}
      round={round}
      answerKey={[...shaded].sort((a, b) => a - b).join(',')}
      canCheck
      onCheck={() => engine.check(shaded.size === round.target_shaded)}
    >
      <svg class="kv-shade-svg" viewBox={`0 0 ${CIRCLE_SIZE} ${CIRCLE_SIZE}`} width={CIRCLE_SIZE} height={CIRCLE_SIZE}>
        {m === 1 ? (
          <circle cx={CIRCLE_CENTER} cy={CIRCLE_CENTER} r={CIRCLE_RADIUS} stroke-width={3} {...sliceProps(0)} />
        ) : (
          Array.from({ length: m }, (_, k) => <path key={k} d={wedgePath(k, m)} stroke-width={2} {...sliceProps(k)} />)
        )}
      </svg>
      <p class="kv-shade-count" aria-live="polite">
        Sombreadas: {shaded.size} de {m}
      </p>
    </RoundFrame>
  );
}

export function ShadeGame(props: GameBodyProps<ShadeGameConfig>) {
  return <RoundGame {...props} Round={ShadeRoundView} />;
}
