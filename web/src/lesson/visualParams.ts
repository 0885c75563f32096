// Visual aid parameters: per-kind tests and the geometry of the drawings. A kind not listed here, or parameters
// that fail their tests, give no figure at all (null).
import type { VisualSpec } from '../voice/types';

export type CountingObject = 'apple' | 'star' | 'block' | 'dot';

export type VisualFigure =
  | { kind: 'counting_objects'; object: CountingObject; count: number; layout: 'row' | 'grid' | 'ten_frame' }
  | { kind: 'number_line'; min: number; max: number; marks: number[]; highlight: number[] }
  | { kind: 'bar_model'; parts: number[]; total: number | null; labels: string[] }
  | { kind: 'shape'; shape: 'circle' | 'square' | 'triangle' | 'rect'; label: string }
  | { kind: 'simple_diagram'; nodes: string[]; edges: [number, number][]; cyclic: boolean }
  | { kind: 'labeled_image_placeholder'; slot: string; alt: string };

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isNumberArray = (v: unknown): v is number[] => Array.isArray(v) && v.every(isNumber);
const isStringArray = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');
const oneOf = <T extends string>(v: unknown, options: readonly T[]): v is T =>
  typeof v === 'string' && (options as readonly string[]).includes(v);

export const MAX_DIAGRAM_NODES = 6;

export function figureFromSpec(spec: VisualSpec): VisualFigure | null {
  const p = spec.params;
  switch (spec.kind) {
    case 'counting_objects': {
      const { object, count, layout } = p;
      if (!oneOf(object, ['apple', 'star', 'block', 'dot'] as const)) return null;
      if (!isNumber(count) || count < 0 || count > 20) return null;
      if (!oneOf(layout, ['row', 'grid', 'ten_frame'] as const)) return null;
      return { kind: 'counting_objects', object, count, layout };
    }
    case 'number_line': {
      const { min, max, marks, highlight } = p;
      if (!isNumber(min) || !isNumber(max) || !isNumberArray(marks) || !isNumberArray(highlight)) return null;
      return { kind: 'number_line', min, max, marks: [...marks], highlight: [...highlight] };
    }
    case 'bar_model': {
      const { parts, total, labels } = p;
      if (!isNumberArray(parts) || !isStringArray(labels)) return null;
      if (!('total' in p) || (total !== null && !isNumber(total))) return null;
      return { kind: 'bar_model', parts: [...parts], total, labels: [...labels] };
    }
    case 'shape': {
      const { shape, label } = p;
      if (!oneOf(shape, ['circle', 'square', 'triangle', 'rect'] as const) || typeof label !== 'string') return null;
      return { kind: 'shape', shape, label };
    }
    case 'simple_diagram': {
      const { nodes, edges, cyclic } = p;
      if (!isStringArray(nodes) || nodes.length > MAX_DIAGRAM_NODES || typeof cyclic !== 'boolean') return null;
      if (!Array.isArray(edges)) return null;
      const pairs: [number, number][] = [];
      for (const edge of edges) {
        if (!Array.isArray(edge) || edge.length !== 2 || !isNumber(edge[0]) || !isNumber(edge[1])) return null;
        pairs.push([edge[0], edge[1]]);
      }
      return { kind: 'simple_diagram', nodes: [...nodes], edges: pairs, cyclic };
    }
    case 'labeled_image_placeholder': {
      const { slot, alt } = p;
      if (typeof slot !== 'string' || typeof alt !== 'string') return null;
      return { kind: 'labeled_image_placeholder', slot, alt };
    }
    default:
      return null;
  }
}

// ── Geometry ─────────────────────────────────────────────────────────────────────────────────────────────────────

export const NUMBER_LINE = { width: 300, height: 60, left: 20, right: 280, axisY: 30 } as const;

/** x of value v on the number line; a zero span counts as 1, so min = max puts everything at the left end. */
export function numberLineX(v: number, min: number, max: number): number {
  // In halves: the difference of two finite numbers can overflow to Infinity (and the mark to NaN), that of their
  // halves cannot. Halving is exact, so the position is the same as from the plain differences.
  const halfSpan = max / 2 - min / 2;
  return (
    NUMBER_LINE.left + ((v / 2 - min / 2) / (halfSpan === 0 ? 0.5 : halfSpan)) * (NUMBER_LINE.right - NUMBER_LINE.left)
  );
}

// ── Text boxes ───────────────────────────────────────────────────────────────────────────────────────────────────
// The figures are drawn before any layout exists, so text widths are estimated from the characters: generous
// enough that a label never reaches past its drawing, and squeezed with textLength when even that is too wide.

const segmenter = new Intl.Segmenter('es', { granularity: 'grapheme' });

export function graphemes(text: string): string[] {
  return Array.from(segmenter.segment(text), (s) => s.segment);
}

/** Emoji and East Asian wide characters take about a full em or more; the rest at most about 0.62 em. */
const WIDE =
  /[\p{Extended_Pictographic}\p{Regional_Indicator}\u1100-\u115F\u2E80-\uA4CF\uAC00-\uD7A3\uF900-\uFAFF\uFE30-\uFE4F\uFF00-\uFF60\uFFE0-\uFFE6]/u;

export function estimateTextWidth(text: string, fontSize: number, bold = false): number {
  let ems = 0;
  for (const g of graphemes(text)) ems += WIDE.test(g) ? 1.25 : bold ? 0.66 : 0.62;
  return ems * fontSize;
}

export interface TextBox {
  /** x of the text's centre (text-anchor middle). */
  x: number;
  /** Estimated width, or the squeezed width when textLength is set. */
  width: number;
  /** Set when the text is squeezed to fit: the value for textLength. */
  textLength: number | null;
}

/** Centres a text of `width` at x, moved inwards so that it stays within [lo, hi], squeezed when it cannot. */
export function fitText(x: number, width: number, lo: number, hi: number): TextBox {
  const room = hi - lo;
  if (width >= room) return { x: (lo + hi) / 2, width: room, textLength: room };
  const half = width / 2;
  return { x: Math.min(Math.max(x, lo + half), hi - half), width, textLength: null };
}

export interface NumberLineMark {
  value: number;
  x: number;
  strong: boolean;
  text: string;
  fontSize: number;
  label: TextBox;
}

/**
 * The drawn range of a number line: min..max widened to take in every mark, so a mark outside the stated range
 * still sits at its true place on the axis instead of beyond the drawing. The direction of min → max is kept.
 */
export function numberLineRange(min: number, max: number, marks: readonly number[]): { from: number; to: number } {
  if (marks.length === 0) return { from: min, to: max };
  const descending = min > max;
  const lo = Math.min(min, max, ...marks);
  const hi = Math.max(min, max, ...marks);
  if (descending) return { from: Math.max(min, hi), to: Math.min(max, lo) };
  return { from: Math.min(min, lo), to: Math.max(max, hi) };
}

export function numberLineMarks(
  figure: { min: number; max: number; marks: number[]; highlight: number[] },
  format: (n: number) => string,
): NumberLineMark[] {
  const { from, to } = numberLineRange(figure.min, figure.max, figure.marks);
  return figure.marks.map((value) => {
    const strong = figure.highlight.includes(value);
    const fontSize = strong ? 13 : 11;
    const text = format(value);
    const x = Number(numberLineX(value, from, to).toFixed(2));
    const label = fitText(x, estimateTextWidth(text, fontSize, strong), 2, NUMBER_LINE.width - 2);
    return { value, x, strong, text, fontSize, label };
  });
}

/** Width of part k of a bar model, in percent of the row; `d` is the total, or the sum of parts (1 when 0). */
export function barPartPercents(parts: number[], total: number | null): number[] {
  const sum = parts.reduce((a, b) => a + b, 0);
  const base = total ?? sum;
  const d = base === 0 ? 1 : base;
  return parts.map((part) => (part / d) * 100);
}

/**
 * The widths the part bars are drawn with: the percentages of barPartPercents, negative ones as 0, and all scaled
 * down together when they add up to more than the row (parts larger than the stated total).
 */
export function barPartWidths(parts: number[], total: number | null): number[] {
  const percents = barPartPercents(parts, total).map((p) => (Number.isFinite(p) && p > 0 ? p : 0));
  const sum = percents.reduce((a, b) => a + b, 0);
  const scale = sum > 100 ? 100 / sum : 1;
  return percents.map((p) => Number((p * scale).toFixed(4)));
}

export const SHAPE_SIZE = 120;
export const SHAPE_RADIUS = SHAPE_SIZE * 0.36;

export const DIAGRAM_WIDTH = 300;
export const DIAGRAM_NODE_RADIUS = 22;

export interface DiagramLayout {
  height: number;
  nodes: { name: string; shortName: string; x: number; y: number; label: TextBox }[];
  edges: { x1: number; y1: number; x2: number; y2: number; head: string }[];
}

/** The first 11 characters and "…" when longer than 12; characters are graphemes, so an emoji is never split. */
export function shortName(name: string): string {
  const chars = graphemes(name);
  return chars.length > 12 ? `${chars.slice(0, 11).join('')}…` : name;
}

export const DIAGRAM_FONT_SIZE = 10;
/** Widest a node's name may be drawn: a little more than the node, so neighbouring names stay apart. */
export const DIAGRAM_LABEL_MAX = 72;

const fmt = (n: number) => Number(n.toFixed(2));

/** Free space kept between neighbouring nodes, so that an edge and its arrow head fit between them. */
const DIAGRAM_NODE_GAP = 20;

/**
 * Radius of the circle the nodes sit on: min(150, height/2) − 36, widened when that would make neighbouring nodes
 * overlap (two or three nodes in the short drawing), but never so wide that a node leaves the drawing.
 */
export function diagramRadius(nodeCount: number, height: number): number {
  const base = Math.min(150, height / 2) - 36;
  if (nodeCount < 2) return base;
  const neighbourDistance = 2 * DIAGRAM_NODE_RADIUS + DIAGRAM_NODE_GAP;
  const needed = neighbourDistance / (2 * Math.sin(Math.PI / nodeCount));
  const largest = height / 2 - DIAGRAM_NODE_RADIUS - 2;
  return Math.max(base, Math.min(needed, largest));
}

export function diagramLayout(names: string[], edges: [number, number][]): DiagramLayout {
  const shown = names.slice(0, MAX_DIAGRAM_NODES);
  const height = shown.length <= 3 ? 120 : 200;
  const cx = DIAGRAM_WIDTH / 2;
  const cy = height / 2;
  const radius = diagramRadius(shown.length, height);
  const nodes = shown.map((name, i) => {
    const angle = (2 * Math.PI * i) / shown.length;
    const x = fmt(cx + radius * Math.sin(angle));
    const short = shortName(name);
    const width = Math.min(estimateTextWidth(short, DIAGRAM_FONT_SIZE), DIAGRAM_LABEL_MAX);
    const squeezed = estimateTextWidth(short, DIAGRAM_FONT_SIZE) > DIAGRAM_LABEL_MAX;
    const box = fitText(x, width, 2, DIAGRAM_WIDTH - 2);
    const label = { ...box, x: fmt(box.x), textLength: squeezed ? DIAGRAM_LABEL_MAX : box.textLength };
    return { name, shortName: short, x, y: fmt(cy - radius * Math.cos(angle)), label };
  });
  const lines: DiagramLayout['edges'] = [];
  for (const [a, b] of edges) {
    const from = Number.isInteger(a) ? nodes[a] : undefined;
    const to = Number.isInteger(b) ? nodes[b] : undefined;
    if (!from || !to) continue;
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    const length = Math.hypot(dx, dy);
    // Nodes closer than two radii (or an edge to itself) leave no line to draw.
    if (length <= 2 * DIAGRAM_NODE_RADIUS) continue;
    const ux = dx / length;
    const uy = dy / length;
    const x1 = from.x + ux * DIAGRAM_NODE_RADIUS;
    const y1 = from.y + uy * DIAGRAM_NODE_RADIUS;
    const x2 = to.x - ux * DIAGRAM_NODE_RADIUS;
    const y2 = to.y - uy * DIAGRAM_NODE_RADIUS;
    // Arrow head: 8 long, 6 wide, its tip at the shortened end.
    const bx = x2 - ux * 8;
    const by = y2 - uy * 8;
    const head = [
      [x2, y2],
      [bx - uy * 3, by + ux * 3],
      [bx + uy * 3, by - ux * 3],
    ]
      .map(([x, y]) => `${fmt(x!)},${fmt(y!)}`)
      .join(' ');
    lines.push({ x1: fmt(x1), y1: fmt(y1), x2: fmt(x2), y2: fmt(y2), head });
  }
  return { height, nodes, edges: lines };
}
