import { describe, expect, it } from 'vitest';
import { LatestOnly, settle } from './resource';

const FALLBACK = 'No pudimos cargar esto.';

describe('settle', () => {
  it.each([
    ['an answer', async () => ({ ok: true as const, data: [1, 2] }), { kind: 'ready', value: 2 }],
    [
      'a failure with its own text',
      async () => ({ ok: false as const, error: { kind: 'unknown' as const, message: 'Tu sesión expiró.' } }),
      { kind: 'error', message: 'Tu sesión expiró.' },
    ],
    [
      'a failure without text',
      async () => ({ ok: false as const, error: { kind: 'unknown' as const, message: '  ' } }),
      { kind: 'error', message: FALLBACK },
    ],
    [
      'a request that throws',
      async () => Promise.reject(new TypeError('Failed to fetch')),
      { kind: 'error', message: FALLBACK },
    ],
    [
      'a request refused before it starts',
      () => {
        throw new Error('sin id');
      },
      { kind: 'error', message: FALLBACK },
    ],
  ])('settles %s', async (_name, call, expected) => {
    expect(await settle<number[], number>(call, FALLBACK, (data) => data.length)).toEqual(expected);
  });
});

describe('LatestOnly', () => {
  it('counts only the latest request, and none after a cancel', () => {
    const requests = new LatestOnly();
    const first = requests.begin();
    const sameAsFirst = requests.latest();
    expect([first(), sameAsFirst()]).toEqual([true, true]);
    const second = requests.begin();
    expect([first(), sameAsFirst(), second()]).toEqual([false, false, true]);
    requests.cancel();
    expect(second()).toBe(false);
  });
});
