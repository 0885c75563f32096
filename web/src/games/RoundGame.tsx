// The round-based games (shade, selection, order): the shared round engine, one round body at a time (made
// anew for each round, so its answer starts empty), and the result banner once the last round is left.
import type { ComponentType } from 'preact';
import { type GameBodyProps, ResultBanner } from './GameParts';
import { type RoundEngine, useRoundEngine } from './roundEngine';

export interface RoundGameConfig {
  max_attempts_per_round: number;
  feedback_correct_es: string;
  feedback_retry_es: string;
  rounds: readonly { prompt_es: string; explanation_es: string }[];
}

/** What a game's round body receives: its round, the engine to check against, and the whole game. */
export interface RoundProps<C extends RoundGameConfig> {
  round: C['rounds'][number];
  engine: RoundEngine;
  config: C;
}

export function RoundGame<C extends RoundGameConfig>({
  config,
  onComplete,
  onRetry,
  Round,
}: GameBodyProps<C> & { Round: ComponentType<RoundProps<C>> }) {
  const engine = useRoundEngine(config.rounds.length, config.max_attempts_per_round, onComplete);
  const round = config.rounds[engine.state.round]!;
  return (
    <>
      <Round key={engine.state.round} round={round} engine={engine} config={config} />
      {engine.state.result && <ResultBanner result={engine.state.result} onRetry={onRetry} />}
    </>
  );
}
