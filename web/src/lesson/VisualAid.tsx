// The visual aid of a lesson step: six kinds of small drawings on a light card.
import type { VisualSpec } from '../voice/types';
import { formatNumber } from './format';
import {
  barPartWidths,
  DIAGRAM_FONT_SIZE,
  type CountingObject,
  DIAGRAM_NODE_RADIUS,
  DIAGRAM_WIDTH,
  diagramLayout,
  figureFromSpec,
  NUMBER_LINE,
  numberLineMarks,
  SHAPE_RADIUS,
  SHAPE_SIZE,
  type VisualFigure,
} from './visualParams';

const OBJECT_EMOJI: Record<CountingObject, string> = { apple: '🍎', star: '⭐', block: '🟦', dot: '🔵' };
// Drawn straight on the dark lesson card, in the lesson palette (tokens.css): lines in the focus violet,
// highlights in aqua, text in lavender.
const AXIS = '#9F7AEA';
const TEXT = '#C9C0E8';
const HIGHLIGHT = '#7FFFD4';

/** Attributes that squeeze a text into `length` user units, or none when it fits as it is. */
const squeeze = (length: number | null) =>
  length === null ? {} : { textLength: length, lengthAdjust: 'spacingAndGlyphs' as const };
const ACCENT = '#9B85FF';

function CountingObjects({ figure }: { figure: Extract<VisualFigure, { kind: 'counting_objects' }> }) {
  const emoji = OBJECT_EMOJI[figure.object];
  const count = formatNumber(figure.count);
  if (figure.layout === 'ten_frame') {
    return (
      <div class="kv-ten-frame" role="img" aria-label={`${count} ${figure.object}s en cuadro de diez`}>
        {Array.from({ length: 10 }, (_, k) => (
          <span key={k} class={`kv-ten-cell${k < figure.count ? ' kv-ten-cell--filled' : ''}`}>
            {k < figure.count ? emoji : ''}
          </span>
        ))}
      </div>
    );
  }
  const objects = Array.from({ length: Math.ceil(figure.count) }, (_, k) => <span key={k}>{emoji}</span>);
  return figure.layout === 'grid' ? (
    <div class="kv-count-grid" role="img" aria-label={`${count} ${figure.object}s`}>
      {objects}
    </div>
  ) : (
    <div class="kv-count-row" role="img" aria-label={`${count} ${figure.object}s en fila`}>
      {objects}
    </div>
  );
}

function NumberLine({ figure }: { figure: Extract<VisualFigure, { kind: 'number_line' }> }) {
  const { min, max } = figure;
  const { width, height, left, right, axisY } = NUMBER_LINE;
  return (
    <svg
      role="img"
      aria-label={`Recta numérica de ${formatNumber(min)} a ${formatNumber(max)}`}
      viewBox={`0 0 ${width} ${height}`}
      width={width}
      height={height}
      class="kv-figure-svg"
    >
      <line x1={left} y1={axisY} x2={right} y2={axisY} stroke={AXIS} stroke-width={2} />
      <polygon points={`${left - 6},${axisY} ${left},${axisY - 4} ${left},${axisY + 4}`} fill={AXIS} />
      <polygon points={`${right + 6},${axisY} ${right},${axisY - 4} ${right},${axisY + 4}`} fill={AXIS} />
      {numberLineMarks(figure, formatNumber).map((mark, i) => (
        <g key={i} data-mark={mark.value}>
          <line
            x1={mark.x}
            y1={24}
            x2={mark.x}
            y2={36}
            stroke={mark.strong ? HIGHLIGHT : AXIS}
            stroke-width={mark.strong ? 3 : 1.5}
          />
          {mark.strong && <circle cx={mark.x} cy={axisY} r={6} fill={HIGHLIGHT} opacity={0.85} />}
          <text
            x={mark.label.x}
            y={50}
            text-anchor="middle"
            font-size={mark.fontSize}
            font-weight={mark.strong ? 'bold' : 'normal'}
            fill={mark.strong ? HIGHLIGHT : TEXT}
            {...squeeze(mark.label.textLength)}
          >
            {mark.text}
          </text>
        </g>
      ))}
    </svg>
  );
}

function BarModel({ figure }: { figure: Extract<VisualFigure, { kind: 'bar_model' }> }) {
  const sum = figure.parts.reduce((a, b) => a + b, 0);
  const shownTotal = figure.total ?? sum;
  const widths = barPartWidths(figure.parts, figure.total);
  return (
    <div class="kv-bar-model" role="img" aria-label={`Modelo de barras: total ${formatNumber(shownTotal)}`}>
      {figure.total !== null && (
        <div class="kv-bar-total" title={formatNumber(figure.total)}>
          <span>{formatNumber(figure.total)}</span>
        </div>
      )}
      <div class="kv-bar-parts">
        {figure.parts.map((part, k) => {
          const text = figure.labels[k] ?? formatNumber(part);
          return (
            <div key={k} class="kv-bar-part" title={text} style={{ width: `${widths[k]!}%` }}>
              <span>{text}</span>
            </div>
          );
        })}
      </div>
    </div>
  );
}

const round2 = (n: number) => Math.round(n * 100) / 100;

function Shape({ figure }: { figure: Extract<VisualFigure, { kind: 'shape' }> }) {
  const c = SHAPE_SIZE / 2;
  const r = SHAPE_RADIUS;
  const paint = { fill: 'rgba(155,133,255,0.2)', stroke: ACCENT, 'stroke-width': 3 };
  let drawing;
  switch (figure.shape) {
    case 'circle':
      drawing = <circle cx={c} cy={c} r={round2(r)} {...paint} />;
      break;
    case 'square':
      drawing = <rect x={round2(c - r)} y={round2(c - r)} width={round2(2 * r)} height={round2(2 * r)} {...paint} />;
      break;
    case 'triangle': {
      const [top, bottom, leftX, rightX] = [round2(c - r), round2(c + r), round2(c - r), round2(c + r)];
      drawing = <polygon points={`${c},${top} ${rightX},${bottom} ${leftX},${bottom}`} {...paint} />;
      break;
    }
    case 'rect':
      drawing = (
        <rect
          x={round2(c - 1.3 * r)}
          y={round2(c - 0.7 * r)}
          width={round2(2.6 * r)}
          height={round2(1.4 * r)}
          {...paint}
        />
      );
      break;
  }
  return (
    <div class="kv-shape" role="img" aria-label={`${figure.shape}: ${figure.label}`}>
      <svg viewBox={`0 0 ${SHAPE_SIZE} ${SHAPE_SIZE}`} width={SHAPE_SIZE} height={SHAPE_SIZE} aria-hidden="true">
        {drawing}
      </svg>
      {figure.label && <span class="kv-shape-label">{figure.label}</span>}
    </div>
  );
}

function Diagram({ figure }: { figure: Extract<VisualFigure, { kind: 'simple_diagram' }> }) {
  const layout = diagramLayout(figure.nodes, figure.edges);
  const label = `Diagrama: ${layout.nodes.map((n) => n.name).join(' → ')}`;
  return (
    <svg
      role="img"
      aria-label={label}
      viewBox={`0 0 ${DIAGRAM_WIDTH} ${layout.height}`}
      width={DIAGRAM_WIDTH}
      height={layout.height}
      class="kv-figure-svg"
    >
      {layout.edges.map((e, i) => (
        <g key={`e${i}`} class="kv-diagram-edge">
          <line x1={e.x1} y1={e.y1} x2={e.x2} y2={e.y2} stroke={AXIS} stroke-width={1.5} />
          <polygon points={e.head} fill={AXIS} />
        </g>
      ))}
      {layout.nodes.map((n, i) => (
        <g key={`n${i}`} class="kv-diagram-node">
          <circle
            cx={n.x}
            cy={n.y}
            r={DIAGRAM_NODE_RADIUS}
            fill="rgba(91,63,255,0.12)"
            stroke={ACCENT}
            stroke-width={2}
          />
          <text
            x={n.label.x}
            y={n.y + 5}
            text-anchor="middle"
            font-size={DIAGRAM_FONT_SIZE}
            font-weight={500}
            fill={TEXT}
            {...squeeze(n.label.textLength)}
          >
            {n.shortName}
          </text>
        </g>
      ))}
    </svg>
  );
}

function ImagePlaceholder({ figure }: { figure: Extract<VisualFigure, { kind: 'labeled_image_placeholder' }> }) {
  return (
    <div class="kv-image-placeholder" role="img" aria-label={figure.alt}>
      <span aria-hidden="true" class="kv-image-placeholder-icon">
        🖼️
      </span>
      <span>{figure.alt}</span>
    </div>
  );
}

function Drawing({ figure }: { figure: VisualFigure }) {
  switch (figure.kind) {
    case 'counting_objects':
      return <CountingObjects figure={figure} />;
    case 'number_line':
      return <NumberLine figure={figure} />;
    case 'bar_model':
      return <BarModel figure={figure} />;
    case 'shape':
      return <Shape figure={figure} />;
    case 'simple_diagram':
      return <Diagram figure={figure} />;
    case 'labeled_image_placeholder':
      return <ImagePlaceholder figure={figure} />;
  }
}

/** The figure of a visual aid with its caption, or nothing when the parameters fail their tests. */
export function VisualAid({ spec }: { spec: VisualSpec }) {
  const figure = figureFromSpec(spec);
  if (figure === null) return null;
  return (
    <figure class="kv-visual-aid">
      <Drawing figure={figure} />
      {spec.caption && <figcaption class="kv-visual-caption">{spec.caption}</figcaption>}
    </figure>
  );
}
