import { describe, expect, it } from 'vitest';
import {
  engagementLabel,
  formatDuration,
  formatStartedAt,
  gradeLabel,
  initials,
  reviewIcon,
  sentimentLabel,
  sessionStatusLabel,
  skippedText,
  tierLabel,
} from './format';

describe('initials', () => {
  it.each([
    ['Sofía', 'S'],
    ['juan pablo pérez', 'JP'],
    ['  ana   maría ', 'AM'],
    ['élodie', 'É'],
    ['', '?'],
    ['   ', '?'],
    [undefined, '?'],
    [42, '4'],
  ])('%j → %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('gradeLabel', () => {
  it.each([
    [0, 'Preescolar'],
    [3, 'Tercero'],
    [7, 'Séptimo'],
    [9, 'Noveno'],
    [12, 'Grado 12'],
    [-1, 'Grado -1'],
    [undefined, ''],
    ['3', ''],
    [Number.NaN, ''],
  ])('%j → %j', (grade, expected) => {
    expect(gradeLabel(grade)).toBe(expected);
  });
});

describe('enumeration labels', () => {
  it('translates the known values and shows unknown ones as they come', () => {
    expect([tierLabel('public'), tierLabel('school'), tierLabel('family'), tierLabel('galaxy')]).toEqual([
      'Público',
      'Colegio',
      'Familia',
      'galaxy',
    ]);
    expect([sessionStatusLabel('completed'), sessionStatusLabel('active'), sessionStatusLabel('paused')]).toEqual([
      'Completada',
      'En curso',
      'paused',
    ]);
    expect([sentimentLabel('frustrado'), sentimentLabel('eufórico')]).toEqual(['Frustrado', 'eufórico']);
    expect([engagementLabel('alto'), engagementLabel('medio'), engagementLabel('bajo'), engagementLabel(5)]).toEqual([
      'Alta',
      'Media',
      'Baja',
      '5',
    ]);
    // Inherited object keys are not labels.
    expect(tierLabel('toString')).toBe('toString');
    expect(sessionStatusLabel(undefined)).toBe('');
  });

  it('marks review items right, wrong or unanswered', () => {
    expect([reviewIcon(true), reviewIcon(false), reviewIcon(null), reviewIcon(undefined)]).toEqual([
      '✅',
      '🔁',
      '—',
      '—',
    ]);
  });

  it('words the skipped questions in singular and plural', () => {
    expect(skippedText(1)).toBe('1 pregunta quedó sin responder');
    expect(skippedText(3)).toBe('3 preguntas quedaron sin responder');
  });
});

describe('formatDuration', () => {
  it.each([
    [89, '1 min'],
    [2100, '35 min'],
    [29, '0 min'],
    [90, '2 min'],
    [0, '—'],
    [-5, '—'],
    [undefined, '—'],
    [null, '—'],
    ['120', '—'],
    [Number.POSITIVE_INFINITY, '—'],
    [3_600_000, '60.000 min'],
  ])('%j s → %j', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected);
  });
});

describe('formatStartedAt', () => {
  it('formats a timestamp with a medium date and a short time for es-CO', () => {
    const value = '2025-03-05T15:04:00Z';
    const expected = new Intl.DateTimeFormat('es-CO', { dateStyle: 'medium', timeStyle: 'short' }).format(
      new Date(value),
    );
    expect(formatStartedAt(value)).toBe(expected);
    expect(formatStartedAt(value)).toMatch(/2025/);
  });

  it('shows a value that does not parse unchanged', () => {
    expect(formatStartedAt('ayer por la tarde')).toBe('ayer por la tarde');
    expect(formatStartedAt('')).toBe('');
    expect(formatStartedAt(undefined)).toBe('');
  });
});
