// Seeded property tests of the declarative game configuration, the part of a game enrichment the tutoring
// service writes: whatever arrives, validation answers null or a fresh, self-consistent copy of the known fields.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { anyJson, anyValue, check } from '../../test/properties';
import { validateGameConfig, type GameConfig } from '../config';

const text = fc.string({ minLength: 1, maxLength: 12, unit: 'grapheme' });
const texts = (max: number) => fc.array(text, { minLength: 1, maxLength: max });

const common = fc.record(
  {
    instructions_es: text,
    max_attempts_per_round: fc.integer({ min: 1, max: 5 }),
    feedback_correct_es: text,
    feedback_retry_es: text,
    hint_es: fc.string({ maxLength: 12 }),
  },
  { requiredKeys: ['instructions_es', 'max_attempts_per_round', 'feedback_correct_es', 'feedback_retry_es'] },
);

const shade = fc.record({
  type: fc.constant('drag-drop' as const),
  rounds: fc.array(
    fc.integer({ min: 1, max: 1000 }).chain((whole) =>
      fc.record({
        prompt_es: text,
        whole_parts: fc.constant(whole),
        target_shaded: fc.integer({ min: 1, max: whole }),
        explanation_es: text,
      }),
    ),
    { minLength: 1, maxLength: 4 },
  ),
});

const selection = fc.record({
  type: fc.constant('selection' as const),
  rounds: fc.array(
    texts(6).chain((options_es) =>
      fc.record({
        prompt_es: text,
        options_es: fc.constant(options_es),
        answer_idx: fc.integer({ min: 0, max: options_es.length - 1 }),
        explanation_es: text,
      }),
    ),
    { minLength: 1, maxLength: 4 },
  ),
});

const order = fc.record({
  type: fc.constant('order' as const),
  order_direction: text,
  rounds: fc.array(
    texts(6).chain((items_es) =>
      fc.record({
        prompt_es: text,
        items_es: fc.constant(items_es),
        correct_order: fc.shuffledSubarray(
          items_es.map((_, i) => i),
          { minLength: items_es.length, maxLength: items_es.length },
        ),
        explanation_es: text,
      }),
    ),
    { minLength: 1, maxLength: 3 },
  ),
});

const classify = texts(4).chain((categories_es) =>
  fc.record({
    type: fc.constant('classify' as const),
    categories_es: fc.constant(categories_es),
    items: fc.array(
      fc.record(
        {
          label_es: text,
          category_idx: fc.integer({ min: 0, max: categories_es.length - 1 }),
          explanation_es: text,
          degrees: fc.double({ noNaN: true }),
        },
        { requiredKeys: ['label_es', 'category_idx', 'explanation_es'] },
      ),
      { minLength: 1, maxLength: 6 },
    ),
  }),
);

const match = fc.record({
  type: fc.constant('match' as const),
  pairs: fc.array(fc.record({ left_es: text, right_es: text, explanation_es: text }), { minLength: 1, maxLength: 6 }),
});

/** A configuration that passes every test, as the service would send it. */
const validConfig = fc
  .tuple(common, fc.oneof(shade, selection, order, classify, match))
  .map(([c, game]) => ({ ...c, ...game }) as GameConfig);

/** Every array and object inside `value`, so a copy can be checked to share none of them. */
function containers(value: unknown, into = new Set<object>()): Set<object> {
  if (typeof value === 'object' && value !== null) {
    into.add(value);
    for (const v of Object.values(value)) containers(v, into);
  }
  return into;
}

function checkConsistent(config: GameConfig) {
  expect(config.max_attempts_per_round).toBeGreaterThanOrEqual(1);
  expect(config.max_attempts_per_round).toBeLessThanOrEqual(5);
  switch (config.type) {
    case 'drag-drop':
      for (const r of config.rounds) expect(r.target_shaded).toBeLessThanOrEqual(r.whole_parts);
      break;
    case 'selection':
      for (const r of config.rounds) expect(r.options_es[r.answer_idx]).toBeDefined();
      break;
    case 'order':
      for (const r of config.rounds)
        expect([...r.correct_order].sort((a, b) => a - b)).toEqual(r.items_es.map((_, i) => i));
      break;
    case 'classify':
      for (const item of config.items) expect(config.categories_es[item.category_idx]).toBeDefined();
      break;
    case 'match':
      expect(config.pairs.length).toBeGreaterThan(0);
      break;
  }
}

describe('game configuration properties', () => {
  it('any value: validation never throws and answers null or a consistent copy that validates to itself', () => {
    check(
      fc.property(fc.oneof(anyValue, fc.dictionary(fc.string(), anyJson)), (value) => {
        const config = validateGameConfig(value);
        if (config === null) return;
        checkConsistent(config);
        expect(validateGameConfig(config)).toEqual(config);
      }),
      500,
    );
  });

  it('a valid configuration validates to an equal, fresh copy, unknown fields dropped', () => {
    check(
      fc.property(
        validConfig,
        fc.dictionary(
          fc.string().map((k) => `extra_${k}`),
          anyJson,
        ),
        (config, extra) => {
          const sent = JSON.parse(JSON.stringify({ ...config, ...extra })) as unknown;
          const validated = validateGameConfig(sent);
          expect(validated).toEqual(config);
          checkConsistent(validated!);
          const shared = containers(sent);
          for (const c of containers(validated)) expect(shared.has(c)).toBe(false);
        },
      ),
    );
  });

  it('breaking any one required field of a valid configuration makes it invalid', () => {
    const required = ['type', 'instructions_es', 'max_attempts_per_round', 'feedback_correct_es', 'feedback_retry_es'];
    check(
      fc.property(
        validConfig,
        fc.constantFrom(...required),
        fc.constantFrom(undefined, null, '', 0, 6, [], {}),
        (config, key, bad) => {
          const broken: Record<string, unknown> = { ...config, [key]: bad };
          expect(validateGameConfig(broken)).toBeNull();
        },
      ),
    );
  });

  it('an index one past its list makes the configuration invalid', () => {
    check(
      fc.property(validConfig, (config) => {
        const broken = JSON.parse(JSON.stringify(config)) as GameConfig;
        switch (broken.type) {
          case 'drag-drop':
            broken.rounds[0]!.target_shaded = broken.rounds[0]!.whole_parts + 1;
            break;
          case 'selection':
            broken.rounds[0]!.answer_idx = broken.rounds[0]!.options_es.length;
            break;
          case 'order':
            broken.rounds[0]!.correct_order[0] = broken.rounds[0]!.items_es.length;
            break;
          case 'classify':
            broken.items[0]!.category_idx = broken.categories_es.length;
            break;
          case 'match':
            broken.pairs[0]!.left_es = '';
            break;
        }
        expect(validateGameConfig(broken)).toBeNull();
      }),
    );
  });
});
