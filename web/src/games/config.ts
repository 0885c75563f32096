// Declarative game configuration: the shape the tutoring service sends inside a game enrichment, and its
// validation. Anything that fails a test makes the whole configuration invalid (null); the caller then falls back
// to the enrichment's URL. The validated value is a fresh copy holding only the known fields.
import { isRecord, type WireRecord } from '../shared/wire';

export type GameType = 'drag-drop' | 'selection' | 'classify' | 'order' | 'match';

interface GameCommon {
  instructions_es: string;
  max_attempts_per_round: number;
  feedback_correct_es: string;
  feedback_retry_es: string;
  hint_es?: string;
}

export interface ShadeRound {
  prompt_es: string;
  whole_parts: number;
  target_shaded: number;
  explanation_es: string;
}

export interface SelectionRound {
  prompt_es: string;
  options_es: string[];
  answer_idx: number;
  explanation_es: string;
}

export interface ClassifyItem {
  label_es: string;
  category_idx: number;
  explanation_es: string;
  degrees?: number;
}

export interface OrderRound {
  prompt_es: string;
  items_es: string[];
  correct_order: number[];
  explanation_es: string;
}

export interface MatchPair {
  left_es: string;
  right_es: string;
  explanation_es: string;
}

export interface ShadeGameConfig extends GameCommon {
  type: 'drag-drop';
  rounds: ShadeRound[];
}
export interface SelectionGameConfig extends GameCommon {
  type: 'selection';
  rounds: SelectionRound[];
}
export interface ClassifyGameConfig extends GameCommon {
  type: 'classify';
  categories_es: string[];
  items: ClassifyItem[];
}
export interface OrderGameConfig extends GameCommon {
  type: 'order';
  order_direction: string;
  rounds: OrderRound[];
}
export interface MatchGameConfig extends GameCommon {
  type: 'match';
  pairs: MatchPair[];
}

export type GameConfig = ShadeGameConfig | SelectionGameConfig | ClassifyGameConfig | OrderGameConfig | MatchGameConfig;

export interface GameResult {
  correct: boolean;
  score: number;
  total: number;
}

type Json = WireRecord;

function isNonEmptyString(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

function isIntInRange(value: unknown, min: number, max: number): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;
}

function nonEmptyStrings(value: unknown): string[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  return value.every(isNonEmptyString) ? [...value] : null;
}

/** Maps every element of a non-empty list through `check`; one failing element fails the list. */
function everyElement<T>(value: unknown, check: (element: Json) => T | null): T[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  const out: T[] = [];
  for (const element of value) {
    if (!isRecord(element)) return null;
    const checked = check(element);
    if (checked === null) return null;
    out.push(checked);
  }
  return out;
}

function isPermutation(order: unknown, n: number): order is number[] {
  if (!Array.isArray(order) || order.length !== n) return false;
  const seen = new Set<number>();
  for (const index of order) {
    if (!isIntInRange(index, 0, n - 1) || seen.has(index)) return false;
    seen.add(index);
  }
  return true;
}

function shadeRound(r: Json): ShadeRound | null {
  const { prompt_es, whole_parts, target_shaded, explanation_es } = r;
  if (!isNonEmptyString(prompt_es) || !isNonEmptyString(explanation_es)) return null;
  if (!isIntInRange(whole_parts, 1, 1000) || !isIntInRange(target_shaded, 1, whole_parts)) return null;
  return { prompt_es, whole_parts, target_shaded, explanation_es };
}

function selectionRound(r: Json): SelectionRound | null {
  const { prompt_es, answer_idx, explanation_es } = r;
  const options_es = nonEmptyStrings(r.options_es);
  if (!isNonEmptyString(prompt_es) || !isNonEmptyString(explanation_es) || options_es === null) return null;
  if (!isIntInRange(answer_idx, 0, options_es.length - 1)) return null;
  return { prompt_es, options_es, answer_idx, explanation_es };
}

function orderRound(r: Json): OrderRound | null {
  const { prompt_es, correct_order, explanation_es } = r;
  const items_es = nonEmptyStrings(r.items_es);
  if (!isNonEmptyString(prompt_es) || !isNonEmptyString(explanation_es) || items_es === null) return null;
  if (!isPermutation(correct_order, items_es.length)) return null;
  return { prompt_es, items_es, correct_order: [...correct_order], explanation_es };
}

function classifyItem(categoryCount: number) {
  return (r: Json): ClassifyItem | null => {
    const { label_es, category_idx, explanation_es, degrees } = r;
    if (!isNonEmptyString(label_es) || !isNonEmptyString(explanation_es)) return null;
    if (!isIntInRange(category_idx, 0, categoryCount - 1)) return null;
    if (degrees !== undefined && typeof degrees !== 'number') return null;
    const item: ClassifyItem = { label_es, category_idx, explanation_es };
    if (degrees !== undefined) item.degrees = degrees;
    return item;
  };
}

function matchPair(r: Json): MatchPair | null {
  const { left_es, right_es, explanation_es } = r;
  if (!isNonEmptyString(left_es) || !isNonEmptyString(right_es) || !isNonEmptyString(explanation_es)) return null;
  return { left_es, right_es, explanation_es };
}

function commonFields(c: Json): GameCommon | null {
  const { instructions_es, max_attempts_per_round, feedback_correct_es, feedback_retry_es, hint_es } = c;
  if (!isNonEmptyString(instructions_es)) return null;
  if (!isIntInRange(max_attempts_per_round, 1, 5)) return null;
  if (!isNonEmptyString(feedback_correct_es) || !isNonEmptyString(feedback_retry_es)) return null;
  if (hint_es !== undefined && typeof hint_es !== 'string') return null;
  const common: GameCommon = { instructions_es, max_attempts_per_round, feedback_correct_es, feedback_retry_es };
  if (hint_es !== undefined) common.hint_es = hint_es;
  return common;
}

/** Returns a validated copy of `value` as a game configuration, or null when any field fails its test. */
export function validateGameConfig(value: unknown): GameConfig | null {
  if (!isRecord(value)) return null;
  const common = commonFields(value);
  if (common === null) return null;
  switch (value.type) {
    case 'drag-drop': {
      const rounds = everyElement(value.rounds, shadeRound);
      return rounds && { type: 'drag-drop', ...common, rounds };
    }
    case 'selection': {
      const rounds = everyElement(value.rounds, selectionRound);
      return rounds && { type: 'selection', ...common, rounds };
    }
    case 'order': {
      if (!isNonEmptyString(value.order_direction)) return null;
      const rounds = everyElement(value.rounds, orderRound);
      return rounds && { type: 'order', ...common, order_direction: value.order_direction, rounds };
    }
    case 'classify': {
      const categories_es = nonEmptyStrings(value.categories_es);
      if (categories_es === null) return null;
      const items = everyElement(value.items, classifyItem(categories_es.length));
      return items && { type: 'classify', ...common, categories_es, items };
    }
    case 'match': {
      const pairs = everyElement(value.pairs, matchPair);
      return pairs && { type: 'match', ...common, pairs };
    }
    default:
      return null;
  }
}
