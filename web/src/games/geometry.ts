// Geometry of the shade-the-fraction circle: a 280×280 box, centre (140, 140), radius 134, wedges clockwise from
// twelve o'clock.

export const CIRCLE_SIZE = 280;
export const CIRCLE_CENTER = 140;
export const CIRCLE_RADIUS = 134;

function pointAt(degrees: number): [string, string] {
  const radians = ((degrees - 90) * Math.PI) / 180;
  return [
    (CIRCLE_CENTER + CIRCLE_RADIUS * Math.cos(radians)).toFixed(2),
    (CIRCLE_CENTER + CIRCLE_RADIUS * Math.sin(radians)).toFixed(2),
  ];
}

/** SVG path of wedge k (0-based) of m equal wedges; m = 1 is drawn as a whole circle, not by this path. */
export function wedgePath(k: number, m: number): string {
  const start = (360 * k) / m;
  const end = (360 * (k + 1)) / m;
  const [x1, y1] = pointAt(start);
  const [x2, y2] = pointAt(end);
  const largeArc = end - start > 180 ? 1 : 0;
  const c = CIRCLE_CENTER.toFixed(2);
  return `M ${c} ${c} L ${x1} ${y1} A ${CIRCLE_RADIUS} ${CIRCLE_RADIUS} 0 ${largeArc} 1 ${x2} ${y2} Z`;
}
