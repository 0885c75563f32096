// Seeded property tests of visual aids, whose parameters the tutoring service writes: any parameters give no
// figure or a fresh, well-formed one, and every figure's drawing stays inside its box with finite coordinates.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { anyJson, anyValue, check } from '../../test/properties';
import {
  barPartWidths,
  diagramLayout,
  DIAGRAM_NODE_RADIUS,
  DIAGRAM_WIDTH,
  figureFromSpec,
  MAX_DIAGRAM_NODES,
  NUMBER_LINE,
  numberLineMarks,
} from '../visualParams';

const KINDS = [
  'counting_objects',
  'number_line',
  'bar_model',
  'shape',
  'simple_diagram',
  'labeled_image_placeholder',
  'desconocido',
];
const KEYS = [
  'object',
  'count',
  'layout',
  'min',
  'max',
  'marks',
  'highlight',
  'parts',
  'total',
  'labels',
  'shape',
  'label',
  'nodes',
  'edges',
  'cyclic',
  'slot',
  'alt',
];
const WORDS = ['apple', 'star', 'block', 'dot', 'row', 'grid', 'ten_frame', 'circle', 'square', 'triangle', 'rect'];

/** A parameter value: often of the right kind for some key, sometimes anything at all. */
const paramValue = fc.oneof(
  fc.constantFrom(...WORDS),
  fc.integer({ min: -5, max: 25 }),
  fc.double(),
  fc.boolean(),
  fc.constant(null),
  fc.array(fc.double({ noNaN: true }), { maxLength: 8 }),
  fc.array(fc.string({ unit: 'grapheme', maxLength: 30 }), { maxLength: 8 }),
  fc.array(fc.tuple(fc.integer({ min: -1, max: 7 }), fc.oneof(fc.integer({ min: -1, max: 7 }), fc.double())), {
    maxLength: 10,
  }),
  anyValue,
);

const spec = fc.record({
  kind: fc.constantFrom(...KINDS),
  caption: fc.string(),
  params: fc.dictionary(fc.constantFrom(...KEYS), paramValue, { maxKeys: 6 }),
});

/** Finite numbers of every magnitude the JSON of a message can carry. */
const finite = fc.double({ noNaN: true, noDefaultInfinity: true });
const finiteValues = fc.array(finite, { maxLength: 8 });

const within = (v: number, lo: number, hi: number) => Number.isFinite(v) && v >= lo - 1e-6 && v <= hi + 1e-6;

function containers(value: unknown, into = new Set<object>()): Set<object> {
  if (typeof value === 'object' && value !== null) {
    into.add(value);
    for (const v of Object.values(value)) containers(v, into);
  }
  return into;
}

describe('visual aid properties', () => {
  it('any parameters give no figure or a well-formed figure that shares nothing with the message', () => {
    check(
      fc.property(
        fc.oneof(
          spec,
          fc.record({
            kind: fc.constantFrom(...KINDS),
            caption: fc.string(),
            params: fc.dictionary(fc.string(), anyJson),
          }),
        ),
        (s) => {
          const figure = figureFromSpec(s);
          if (figure === null) return;
          const shared = containers(s);
          for (const c of containers(figure)) expect(shared.has(c)).toBe(false);
          switch (figure.kind) {
            case 'counting_objects':
              expect(within(figure.count, 0, 20)).toBe(true);
              break;
            case 'number_line':
              expect([figure.min, figure.max, ...figure.marks, ...figure.highlight].every(Number.isFinite)).toBe(true);
              break;
            case 'bar_model':
              expect(figure.parts.every(Number.isFinite)).toBe(true);
              expect(figure.total === null || Number.isFinite(figure.total)).toBe(true);
              break;
            case 'simple_diagram':
              expect(figure.nodes.length).toBeLessThanOrEqual(MAX_DIAGRAM_NODES);
              break;
            default:
              break;
          }
        },
      ),
      500,
    );
  });

  it('number line: every mark and its label lie on the drawing, for any finite range and marks', () => {
    check(
      fc.property(finite, finite, finiteValues, fc.array(finite, { maxLength: 3 }), (min, max, marks, highlight) => {
        for (const mark of numberLineMarks({ min, max, marks, highlight }, String)) {
          expect(within(mark.x, NUMBER_LINE.left, NUMBER_LINE.right), `x ${mark.x} de ${mark.value}`).toBe(true);
          const half = mark.label.width / 2;
          expect(within(mark.label.x - half, 2, NUMBER_LINE.width - 2)).toBe(true);
          expect(within(mark.label.x + half, 2, NUMBER_LINE.width - 2)).toBe(true);
        }
      }),
      300,
      // The difference of two extreme values overflowed, and the mark was drawn at NaN.
      [[1.4968802321510399e293, 0, [-1.7976931348623143e308], []]],
    );
  });

  it('bar model: part widths are finite, never negative and never fill more than the row', () => {
    check(
      fc.property(finiteValues, fc.option(finite), (parts, total) => {
        const widths = barPartWidths(parts, total);
        expect(widths).toHaveLength(parts.length);
        expect(widths.every((w) => within(w, 0, 100))).toBe(true);
        expect(widths.reduce((a, b) => a + b, 0)).toBeLessThanOrEqual(100 + 1e-3);
      }),
    );
  });

  it('diagram: nodes, labels and edges stay inside the drawing, whatever the names and edges', () => {
    const names = fc.array(fc.string({ unit: 'grapheme', maxLength: 40 }), { maxLength: 9 });
    const edges = fc.array(
      fc.tuple(fc.oneof(fc.integer({ min: -1, max: 9 }), finite), fc.integer({ min: -1, max: 9 })),
      {
        maxLength: 12,
      },
    );
    check(
      fc.property(names, edges, (n, e) => {
        const layout = diagramLayout(n, e);
        expect(layout.nodes.length).toBe(Math.min(n.length, MAX_DIAGRAM_NODES));
        expect(layout.edges.length).toBeLessThanOrEqual(e.length);
        const r = DIAGRAM_NODE_RADIUS;
        for (const node of layout.nodes) {
          expect(within(node.x, r, DIAGRAM_WIDTH - r) && within(node.y, r, layout.height - r)).toBe(true);
          expect(within(node.label.x - node.label.width / 2, 2, DIAGRAM_WIDTH - 2)).toBe(true);
          expect(within(node.label.x + node.label.width / 2, 2, DIAGRAM_WIDTH - 2)).toBe(true);
        }
        for (const edge of layout.edges) {
          for (const [x, y] of [
            [edge.x1, edge.y1],
            [edge.x2, edge.y2],
          ]) {
            expect(within(x!, 0, DIAGRAM_WIDTH) && within(y!, 0, layout.height)).toBe(true);
          }
          expect(edge.head).not.toMatch(/NaN|Infinity/);
        }
      }),
    );
  });
});
