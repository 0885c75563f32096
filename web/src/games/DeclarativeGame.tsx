// Plays a validated declarative game: header, body and a run number that "Intentar otra vez" advances.
import { useState } from 'preact/hooks';
import './games.css';
import { ClassifyGame } from './ClassifyGame';
import type { GameConfig, GameResult, GameType } from './config';
import { MatchGame } from './MatchGame';
import { OrderGame } from './OrderGame';
import { SelectionGame } from './SelectionGame';
import { ShadeGame } from './ShadeGame';

export const GAME_TITLES: Record<GameType, string> = {
  'drag-drop': 'Sombrea la fracción',
  selection: 'Elige la respuesta',
  classify: 'Clasifica cada uno',
  order: 'Ponlo en orden',
  match: 'Une las parejas',
};

function GameBody(props: {
  config: GameConfig;
  run: number;
  onComplete: (r: GameResult) => void;
  onRetry: () => void;
}) {
  const { config, ...rest } = props;
  switch (config.type) {
    case 'drag-drop':
      return <ShadeGame config={config} {...rest} />;
    case 'selection':
      return <SelectionGame config={config} {...rest} />;
    case 'classify':
      return <ClassifyGame config={config} {...rest} />;
    case 'order':
      return <OrderGame config={config} {...rest} />;
    case 'match':
      return <MatchGame config={config} {...rest} />;
  }
}

export function DeclarativeGame({ config, onComplete }: { config: GameConfig; onComplete: (r: GameResult) => void }) {
  const [run, setRun] = useState(0);
  const title = GAME_TITLES[config.type];
  return (
    <section class="kv-game" aria-label={title}>
      <header class="kv-game-header">
        <h3 class="kv-game-title">{title}</h3>
        <p class="kv-game-instructions">{config.instructions_es}</p>
      </header>
      {/* A new key per run drops all state of the previous run. */}
      <GameBody key={run} config={config} run={run} onComplete={onComplete} onRetry={() => setRun((r) => r + 1)} />
    </section>
  );
}
