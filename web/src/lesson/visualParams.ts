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
  const span = max - min === 0 ? 1 : max - min;
  return NUMBER_LINE.left + ((v - min) / span) * (NUMBER_LINE.right - NUMBER_LINE.left);
}

/** Width of part k of a bar model, in percent of the row; `d` is the total, or the sum of parts (1 when 0). */
export function barPartPercents(parts: number[], total: number | null): number[] {
  const sum = parts.reduce((a, b) => a + b, 0);
  const base = total ?? sum;
  const d = base === 0 ? 1 : base;
  return parts.map((part) => (part / d) * 100);
}

export const SHAPE_SIZE = 120;
export const SHAPE_RADIUS = SHAPE_SIZE * 0.36;

export const DIAGRAM_WIDTH = 300;
export const DIAGRAM_NODE_RADIUS = 22;

export interface DiagramLayout {
  height: number;
  nodes: { name: string; shortName: string; x: number; y: number }[];
  edges: { x1: number; y1: number; x2: number; y2: number; head: string }[];
}

function shortName(name: string): string {
  return name.length > 12 ? `${name.slice(0, 11)}…` : name;
}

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
    return { name, shortName: shortName(name), x: fmt(cx + radius * Math.sin(angle)), y: fmt(cy - radius * Math.cos(angle)) };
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
