// Every input the parameter tests accept must draw inside its figure: the boxes of ticks, dots, nodes and texts are
// read back from the rendered SVG and checked against its viewBox.
import { cleanup, render } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { VisualSpec } from '../../voice/types';
import { VisualAid } from '../VisualAid';
import { barPartWidths, estimateTextWidth, graphemes, shortName } from '../visualParams';

afterEach(cleanup);

const spec = (kind: string, params: Record<string, unknown>): VisualSpec => ({ kind, caption: '', params });

interface Box {
  what: string;
  left: number;
  right: number;
  top: number;
  bottom: number;
}

function textBox(text: SVGTextElement): Box {
  const x = Number(text.getAttribute('x'));
  const y = Number(text.getAttribute('y'));
  const size = Number(text.getAttribute('font-size'));
  const squeezed = text.getAttribute('textLength');
  const width =
    squeezed !== null
      ? Number(squeezed)
      : estimateTextWidth(text.textContent ?? '', size, text.getAttribute('font-weight') === 'bold');
  return {
    what: `text "${text.textContent}"`,
    left: x - width / 2,
    right: x + width / 2,
    top: y - size,
    bottom: y + size * 0.3,
  };
}

function svgBoxes(svg: SVGSVGElement): Box[] {
  const boxes: Box[] = [];
  for (const text of svg.querySelectorAll('text')) boxes.push(textBox(text));
  for (const c of svg.querySelectorAll('circle')) {
    const [cx, cy, r] = ['cx', 'cy', 'r'].map((a) => Number(c.getAttribute(a)));
    boxes.push({ what: 'circle', left: cx! - r!, right: cx! + r!, top: cy! - r!, bottom: cy! + r! });
  }
  for (const l of svg.querySelectorAll('line')) {
    const [x1, y1, x2, y2] = ['x1', 'y1', 'x2', 'y2'].map((a) => Number(l.getAttribute(a)));
    boxes.push({
      what: 'line',
      left: Math.min(x1!, x2!),
      right: Math.max(x1!, x2!),
      top: Math.min(y1!, y2!),
      bottom: Math.max(y1!, y2!),
    });
  }
  for (const p of svg.querySelectorAll('polygon')) {
    const points = (p.getAttribute('points') ?? '').split(' ').map((pt) => pt.split(',').map(Number));
    const xs = points.map((pt) => pt[0]!);
    const ys = points.map((pt) => pt[1]!);
    boxes.push({
      what: 'polygon',
      left: Math.min(...xs),
      right: Math.max(...xs),
      top: Math.min(...ys),
      bottom: Math.max(...ys),
    });
  }
  return boxes;
}

function expectInside(container: Element) {
  const svg = container.querySelector('svg')!;
  const [, , width, height] = (svg.getAttribute('viewBox') ?? '').split(' ').map(Number);
  const boxes = svgBoxes(svg);
  expect(boxes.length).toBeGreaterThan(0);
  for (const b of boxes) {
    expect(b.left, b.what).toBeGreaterThanOrEqual(0);
    expect(b.right, b.what).toBeLessThanOrEqual(width!);
    expect(b.top, b.what).toBeGreaterThanOrEqual(0);
    expect(b.bottom, b.what).toBeLessThanOrEqual(height!);
    for (const v of [b.left, b.right, b.top, b.bottom]) expect(Number.isFinite(v), b.what).toBe(true);
  }
}

describe('number line stays inside its drawing', () => {
  it.each<[string, Record<string, unknown>]>([
    ['marks beyond both ends', { min: 0, max: 10, marks: [-5, 0, 10, 25], highlight: [25] }],
    ['a descending range with outside marks', { min: 10, max: 0, marks: [12, 5, -3], highlight: [12, -3] }],
    ['min = max with marks elsewhere', { min: 3, max: 3, marks: [3, -100, 100], highlight: [100] }],
    ['huge values', { min: -1e300, max: 1e300, marks: [-1e300, 0, 1e300], highlight: [1e300] }],
    [
      'long decimals at the ends',
      { min: -123456.789, max: 987654.321, marks: [-123456.789, 987654.321], highlight: [] },
    ],
    ['tiny span', { min: 0, max: 1e-9, marks: [0, 5e-10, 1e-9], highlight: [0] }],
    ['many marks', { min: 0, max: 100, marks: Array.from({ length: 101 }, (_, i) => i), highlight: [0, 100] }],
    ['no marks', { min: 0, max: 10, marks: [], highlight: [5] }],
  ])('%s', (_, params) => {
    const { container } = render(<VisualAid spec={spec('number_line', params)} />);
    expectInside(container);
    const ticks = [...container.querySelectorAll('g[data-mark] line')].map((l) => Number(l.getAttribute('x1')));
    for (const x of ticks) {
      expect(x).toBeGreaterThanOrEqual(20);
      expect(x).toBeLessThanOrEqual(280);
    }
  });

  it('a mark outside the range keeps its true order on the axis', () => {
    const { container } = render(
      <VisualAid spec={spec('number_line', { min: 0, max: 10, marks: [-10, 0, 10, 20], highlight: [] })} />,
    );
    const xs = [...container.querySelectorAll('g[data-mark] line')].map((l) => Number(l.getAttribute('x1')));
    expect(xs).toEqual([20, 106.67, 193.33, 280]);
  });
});

describe('diagram names stay inside and are cut at graphemes', () => {
  const family = '👩‍👩‍👧‍👦';
  it.each<[string, string[]]>([
    ['six long names', Array.from({ length: 6 }, (_, i) => `Fotosíntesis número ${i} de la planta`)],
    ['emoji names longer than twelve', [family.repeat(14), '🇨🇴'.repeat(13), '🌱🌿🌳🍎'.repeat(4)]],
    [
      'wide characters',
      ['光合作用光合作用光合作用光', '물의순환물의순환물의순환물', 'ｗｉｄｅｗｉｄｅｗｉｄｅｗ', 'x'],
    ],
    ['two names, one of them empty', ['', 'Una palabra bastante larga sin espacios']],
    ['accents built from combining marks', ['a\u0301'.repeat(20), 'n\u0303o\u0308'.repeat(10)]],
  ])('%s', (_, nodes) => {
    const edges = nodes.map((_, i) => [i, (i + 1) % nodes.length]);
    const { container } = render(<VisualAid spec={spec('simple_diagram', { nodes, edges, cyclic: true })} />);
    expectInside(container);
    const texts = [...container.querySelectorAll('text')].map((t) => t.textContent ?? '');
    texts.forEach((text, i) => {
      expect(text).toBe(shortName(nodes[i]!));
      const kept = graphemes(text.endsWith('…') ? text.slice(0, -1) : text);
      expect(graphemes(nodes[i]!).slice(0, kept.length)).toEqual(kept);
      expect(text).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/);
    });
  });

  it('an emoji name is cut after its eleventh emoji, not inside one', () => {
    expect(shortName(family.repeat(13))).toBe(`${family.repeat(11)}…`);
    expect(shortName('🍎'.repeat(12))).toBe('🍎'.repeat(12));
  });
});

describe('bar parts never add up to more than the row', () => {
  it.each<[string, number[], number | null]>([
    ['parts above the total', [10, 10, 10], 5],
    ['negative parts', [-5, 10, -1], null],
    ['negative total', [3, 4], -7],
    ['a part of zero with a zero total', [0, 3], 0],
    ['two hundred parts', Array.from({ length: 200 }, () => 1), null],
    ['huge and tiny parts', [1e300, 1e-300, 1], null],
    ['parts that fit', [3, 1], 8],
  ])('%s', (_, parts, total) => {
    const widths = barPartWidths(parts, total);
    const sum = widths.reduce((a, b) => a + b, 0);
    expect(sum).toBeLessThanOrEqual(100.001);
    for (const w of widths) {
      expect(w).toBeGreaterThanOrEqual(0);
      expect(Number.isFinite(w)).toBe(true);
    }
    const { container } = render(<VisualAid spec={spec('bar_model', { parts, total, labels: [] })} />);
    const drawn = [...container.querySelectorAll<HTMLElement>('.kv-bar-part')].map((p) => parseFloat(p.style.width));
    expect(drawn).toEqual(widths);
  });

  it('parts that fit keep their share of the total', () => {
    expect(barPartWidths([3, 1], 8)).toEqual([37.5, 12.5]);
    expect(barPartWidths([10, 10], 5)).toEqual([50, 50]);
  });
});
