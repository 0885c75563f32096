import { render, screen } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import type { VisualSpec } from '../../voice/types';
import { VisualAid } from '../VisualAid';
import { barPartPercents, diagramLayout, diagramRadius, figureFromSpec, numberLineX } from '../visualParams';

const spec = (kind: string, params: Record<string, unknown>, caption = ''): VisualSpec => ({ kind, caption, params });

describe('visual aid parameters', () => {
  it.each<[string, VisualSpec]>([
    ['an unknown kind', spec('pie_chart', {})],
    ['count above 20', spec('counting_objects', { object: 'apple', count: 21, layout: 'row' })],
    ['an unknown object', spec('counting_objects', { object: 'pear', count: 2, layout: 'row' })],
    ['an unknown layout', spec('counting_objects', { object: 'star', count: 2, layout: 'circle' })],
    ['count as text', spec('counting_objects', { object: 'star', count: '2', layout: 'row' })],
    ['marks with text', spec('number_line', { min: 0, max: 5, marks: [1, 'dos'], highlight: [] })],
    ['no highlight', spec('number_line', { min: 0, max: 5, marks: [1] })],
    ['total missing', spec('bar_model', { parts: [1, 2], labels: [] })],
    ['total as text', spec('bar_model', { parts: [1, 2], total: '3', labels: [] })],
    ['labels with numbers', spec('bar_model', { parts: [1], total: null, labels: [1] })],
    ['an unknown shape', spec('shape', { shape: 'star', label: 'x' })],
    ['seven nodes', spec('simple_diagram', { nodes: ['a', 'b', 'c', 'd', 'e', 'f', 'g'], edges: [], cyclic: false })],
    ['an edge of three', spec('simple_diagram', { nodes: ['a', 'b'], edges: [[0, 1, 2]], cyclic: false })],
    ['cyclic missing', spec('simple_diagram', { nodes: ['a', 'b'], edges: [] })],
    ['alt missing', spec('labeled_image_placeholder', { slot: 'ciclo-agua' })],
  ])('%s gives no figure', (_name, s) => {
    expect(figureFromSpec(s)).toBeNull();
    const { container } = render(<VisualAid spec={s} />);
    expect(container.innerHTML).toBe('');
  });
});

describe('counting objects', () => {
  it('count 13 in a ten frame fills the ten cells; in a row shows 13 objects', () => {
    render(
      <VisualAid spec={spec('counting_objects', { object: 'apple', count: 13, layout: 'ten_frame' }, 'Manzanas')} />,
    );
    const frame = screen.getByRole('img', { name: '13 apples en cuadro de diez' });
    expect(frame.children).toHaveLength(10);
    expect([...frame.children].every((c) => c.textContent === '🍎')).toBe(true);
    expect(screen.getByText('Manzanas')).toBeTruthy();
    render(<VisualAid spec={spec('counting_objects', { object: 'star', count: 13, layout: 'row' })} />);
    expect(screen.getByRole('img', { name: '13 stars en fila' }).children).toHaveLength(13);
  });

  it('a partly filled frame leaves the other cells empty; a grid uses the plain label', () => {
    render(<VisualAid spec={spec('counting_objects', { object: 'dot', count: 3, layout: 'ten_frame' })} />);
    const cells = [...screen.getByRole('img', { name: '3 dots en cuadro de diez' }).children];
    expect(cells.map((c) => c.textContent)).toEqual(['🔵', '🔵', '🔵', '', '', '', '', '', '', '']);
    render(<VisualAid spec={spec('counting_objects', { object: 'block', count: 0, layout: 'grid' })} />);
    expect(screen.getByRole('img', { name: '0 blocks' }).children).toHaveLength(0);
  });
});

describe('number line', () => {
  it('places values along 20..280 and every mark at x 20 when min = max', () => {
    expect(numberLineX(0, 0, 10)).toBe(20);
    expect(numberLineX(5, 0, 10)).toBe(150);
    expect(numberLineX(10, 0, 10)).toBe(280);
    expect(numberLineX(3, 3, 3)).toBe(20);
    const { container } = render(
      <VisualAid spec={spec('number_line', { min: 3, max: 3, marks: [3, 3], highlight: [3] })} />,
    );
    expect(screen.getByRole('img', { name: 'Recta numérica de 3 a 3' })).toBeTruthy();
    const ticks = [...container.querySelectorAll('g[data-mark] line')];
    expect(ticks.map((t) => t.getAttribute('x1'))).toEqual(['20', '20']);
  });

  it('highlights marks with a thick tick, a dot and bold text', () => {
    const { container } = render(
      <VisualAid spec={spec('number_line', { min: 0, max: 10, marks: [2, 5], highlight: [5] })} />,
    );
    const [plain, strong] = [...container.querySelectorAll('g[data-mark]')];
    expect(plain!.querySelector('line')!.getAttribute('stroke-width')).toBe('1.5');
    expect(plain!.querySelector('circle')).toBeNull();
    expect(strong!.querySelector('line')!.getAttribute('stroke-width')).toBe('3');
    expect(strong!.querySelector('circle')!.getAttribute('cx')).toBe('150');
    expect(strong!.querySelector('text')!.getAttribute('font-weight')).toBe('bold');
  });
});

describe('bar model', () => {
  it('parts [0, 0] with a null total: minimum-width parts, labelled total 0, no total bar', () => {
    expect(barPartPercents([0, 0], null)).toEqual([0, 0]);
    const { container } = render(<VisualAid spec={spec('bar_model', { parts: [0, 0], total: null, labels: [] })} />);
    expect(screen.getByRole('img', { name: 'Modelo de barras: total 0' })).toBeTruthy();
    expect(container.querySelector('.kv-bar-total')).toBeNull();
    const parts = [...container.querySelectorAll<HTMLElement>('.kv-bar-part')];
    expect(parts.map((p) => [p.style.width, p.textContent, p.title])).toEqual([
      ['0%', '0', '0'],
      ['0%', '0', '0'],
    ]);
  });

  it('sizes parts against the total and labels them, falling back to the value', () => {
    expect(barPartPercents([3, 1], 8)).toEqual([37.5, 12.5]);
    const { container } = render(<VisualAid spec={spec('bar_model', { parts: [3, 1], total: 8, labels: ['Ana'] })} />);
    expect(screen.getByRole('img', { name: 'Modelo de barras: total 8' })).toBeTruthy();
    expect(container.querySelector('.kv-bar-total')!.textContent).toBe('8');
    const parts = [...container.querySelectorAll<HTMLElement>('.kv-bar-part')];
    expect(parts.map((p) => [p.style.width, p.textContent])).toEqual([
      ['37.5%', 'Ana'],
      ['12.5%', '1'],
    ]);
  });
});

describe('shape and placeholder', () => {
  it.each([
    ['circle', 'circle', { r: '43.2' }],
    ['square', 'rect', { width: '86.4', height: '86.4' }],
    ['rect', 'rect', { x: '3.84', y: '29.76', width: '112.32', height: '60.48' }],
    ['triangle', 'polygon', { points: '60,16.8 103.2,103.2 16.8,103.2' }],
  ])('%s', (shape, tag, attrs) => {
    const { container } = render(<VisualAid spec={spec('shape', { shape, label: 'Mi figura' })} />);
    expect(screen.getByRole('img', { name: `${shape}: Mi figura` })).toBeTruthy();
    const el = container.querySelector(`svg ${tag}`)!;
    for (const [k, v] of Object.entries(attrs)) expect(el.getAttribute(k)).toBe(v);
  });

  it('the placeholder shows its alt text and not its slot', () => {
    render(<VisualAid spec={spec('labeled_image_placeholder', { slot: 'slot-7', alt: 'El ciclo del agua' })} />);
    expect(screen.getByRole('img', { name: 'El ciclo del agua' }).textContent).not.toContain('slot-7');
  });
});

describe('simple diagram', () => {
  it('an edge naming node 7 is skipped and the nodes are drawn', () => {
    const names = ['Semilla', 'Brote', 'Planta', 'Flor'];
    const layout = diagramLayout(names, [
      [0, 1],
      [1, 7],
      [2, 3],
    ]);
    expect(layout.height).toBe(200);
    expect(layout.nodes.map((n) => [n.x, n.y])).toEqual([
      [150, 36],
      [214, 100],
      [150, 164],
      [86, 100],
    ]);
    expect(layout.edges).toHaveLength(2);
    const { container } = render(
      <VisualAid
        spec={spec('simple_diagram', {
          nodes: names,
          edges: [
            [0, 1],
            [1, 7],
            [2, 3],
          ],
          cyclic: true,
        })}
      />,
    );
    expect(screen.getByRole('img', { name: 'Diagrama: Semilla → Brote → Planta → Flor' })).toBeTruthy();
    expect(container.querySelectorAll('.kv-diagram-node')).toHaveLength(4);
    expect(container.querySelectorAll('.kv-diagram-edge')).toHaveLength(2);
  });

  it('shortens edges by the node radius and cuts long names', () => {
    const layout = diagramLayout(['Evaporación del mar', 'Nubes', 'Lluvia', 'Río'], [[0, 2]]);
    const [edge] = layout.edges;
    expect([edge!.x1, edge!.y1, edge!.x2, edge!.y2]).toEqual([150, 58, 150, 142]);
    expect(edge!.head).toBe('150,142 147,134 153,134');
    expect(layout.nodes[0]!.shortName).toBe('Evaporación…');
    expect(diagramLayout(['Exactamente1'], []).nodes[0]!.shortName).toBe('Exactamente1');
    expect(diagramLayout(['a', 'b'], []).height).toBe(120);
  });

  it('widens the short drawing so that two or three nodes do not overlap', () => {
    expect(diagramRadius(4, 200)).toBe(64);
    expect(diagramRadius(6, 200)).toBeCloseTo(64, 9);
    expect(diagramRadius(1, 120)).toBe(24);
    expect(diagramRadius(2, 120)).toBe(32);
    expect(diagramRadius(3, 120)).toBe(36);
    const three = diagramLayout(
      ['Semilla', 'Brote', 'Planta'],
      [
        [0, 1],
        [1, 2],
      ],
    );
    const [a, b, c] = three.nodes;
    const gap = (p: typeof a, q: typeof a) => Math.hypot(p!.x - q!.x, p!.y - q!.y) - 44;
    expect(Math.min(gap(a, b), gap(b, c), gap(a, c))).toBeGreaterThan(15);
    expect(Math.min(...three.nodes.map((n) => n.y - 22))).toBeGreaterThanOrEqual(0);
    expect(Math.max(...three.nodes.map((n) => n.y + 22))).toBeLessThanOrEqual(120);
    expect(three.edges).toHaveLength(2);
  });
});
