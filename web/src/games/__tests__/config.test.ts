import { describe, expect, it } from 'vitest';
import { validateGameConfig } from '../config';
import { classifyConfig, matchConfig, orderConfig, selectionConfig, shadeConfig } from '../fixtures';

type Mutation = (c: any) => void;

const invalid: [string, unknown, Mutation][] = [
  ['unknown type', shadeConfig, (c) => (c.type = 'puzzle')],
  ['empty instructions', shadeConfig, (c) => (c.instructions_es = '')],
  ['max attempts 6', shadeConfig, (c) => (c.max_attempts_per_round = 6)],
  ['max attempts 0', shadeConfig, (c) => (c.max_attempts_per_round = 0)],
  ['max attempts 1.5', shadeConfig, (c) => (c.max_attempts_per_round = 1.5)],
  ['max attempts as text', shadeConfig, (c) => (c.max_attempts_per_round = '2')],
  ['missing retry feedback', shadeConfig, (c) => delete c.feedback_retry_es],
  ['hint not a string', shadeConfig, (c) => (c.hint_es = 3)],
  ['hint null', shadeConfig, (c) => (c.hint_es = null)],
  ['no rounds', shadeConfig, (c) => (c.rounds = [])],
  ['round not an object', shadeConfig, (c) => c.rounds.push('ronda')],
  ['target above whole', shadeConfig, (c) => (c.rounds[1].target_shaded = 3)],
  ['target 0', shadeConfig, (c) => (c.rounds[0].target_shaded = 0)],
  ['whole parts 1001', shadeConfig, (c) => (c.rounds[0].whole_parts = 1001)],
  ['empty explanation', shadeConfig, (c) => (c.rounds[0].explanation_es = '')],
  ['answer index past the options', selectionConfig, (c) => (c.rounds[0].answer_idx = 3)],
  ['negative answer index', selectionConfig, (c) => (c.rounds[0].answer_idx = -1)],
  ['empty option', selectionConfig, (c) => (c.rounds[1].options_es = ['6', ''])],
  ['no options', selectionConfig, (c) => (c.rounds[1].options_es = [])],
  ['order repeats an index', orderConfig, (c) => (c.rounds[0].correct_order = [1, 1, 0])],
  ['order too short', orderConfig, (c) => (c.rounds[0].correct_order = [1, 0])],
  ['order out of range', orderConfig, (c) => (c.rounds[0].correct_order = [1, 2, 3])],
  ['empty order direction', orderConfig, (c) => (c.order_direction = '')],
  ['category index out of range', classifyConfig, (c) => (c.items[1].category_idx = 2)],
  ['degrees as text', classifyConfig, (c) => (c.items[2].degrees = '90')],
  ['no categories', classifyConfig, (c) => (c.categories_es = [])],
  ['pair without right text', matchConfig, (c) => (c.pairs[3].right_es = '')],
  ['pairs not a list', matchConfig, (c) => (c.pairs = { 0: c.pairs[0] })],
];

describe('validateGameConfig', () => {
  it.each([shadeConfig, selectionConfig, orderConfig, classifyConfig, matchConfig])(
    'accepts a valid $type',
    (config) => {
      expect(validateGameConfig(structuredClone(config))).toEqual(config);
    },
  );

  it.each(invalid)('drops the whole configuration: %s', (_name, base, mutate) => {
    const config = structuredClone(base);
    mutate(config);
    expect(validateGameConfig(config)).toBeNull();
  });

  it.each([null, 'juego', 42, [], undefined])('rejects a non-object %j', (value) => {
    expect(validateGameConfig(value)).toBeNull();
  });

  it('keeps only known fields and carries hint and degrees', () => {
    const config: any = structuredClone(classifyConfig);
    config.hint_es = 'Fíjate en la última cifra.';
    config.extra = { script: 'x' };
    config.items[0].extra = true;
    const valid: any = validateGameConfig(config);
    expect(valid.extra).toBeUndefined();
    expect(valid.items[0].extra).toBeUndefined();
    expect(valid.hint_es).toBe('Fíjate en la última cifra.');
    expect(valid.items[2].degrees).toBe(0);
  });
});
