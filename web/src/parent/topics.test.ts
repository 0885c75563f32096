import { describe, expect, it } from 'vitest';
import { sortTopics, topicLabel } from './topics';
import { parseTopic } from '../api/parse';
import type { Topic } from '../api/types';

const topic = (slug: string, displayOrder: number | undefined, grounded: boolean): Topic =>
  parseTopic({
    subject: 'math',
    slug,
    name: { es: slug.toUpperCase() },
    status: { grounded },
    display_order: displayOrder,
  });

describe('sortTopics', () => {
  it('puts the ready topic first, then the others by display order', () => {
    const sorted = sortTopics([topic('tres', 3, true), topic('uno', 1, false), topic('dos', 2, false)]);
    expect(sorted.map((t) => t.slug)).toEqual(['tres', 'uno', 'dos']);
  });

  it('orders each group by display order, topics without an order last', () => {
    const sorted = sortTopics([
      topic('a', undefined, true),
      topic('b', 5, false),
      topic('c', 2, true),
      topic('d', 1, true),
      parseTopic({ slug: 'e' }),
    ]);
    expect(sorted.map((t) => t.slug)).toEqual(['d', 'c', 'a', 'b', 'e']);
  });

  it('leaves its input untouched', () => {
    const input = [topic('x', 2, false), topic('y', 1, true)];
    sortTopics(input);
    expect(input.map((t) => t.slug)).toEqual(['x', 'y']);
  });
});

describe('topicLabel', () => {
  it('uses the Spanish name, else the slug', () => {
    const label = (wire: Record<string, unknown>) => topicLabel(parseTopic(wire));
    expect(label({ slug: 'fracciones', name: { es: 'Fracciones' } })).toBe('Fracciones');
    expect(label({ slug: 'fracciones', name: {} })).toBe('fracciones');
    expect(label({ slug: 'fracciones', name: { es: '  ' } })).toBe('fracciones');
    expect(label({ slug: 'fracciones' })).toBe('fracciones');
    expect(label({})).toBe('');
  });
});
