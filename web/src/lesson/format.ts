// Numbers as children in Colombia read them.
const formatter = new Intl.NumberFormat('es-CO', { maximumFractionDigits: 2 });

export function formatNumber(value: number): string {
  return formatter.format(value);
}
