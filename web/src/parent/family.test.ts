import { describe, expect, it } from 'vitest';
import { parseChild } from '../api/parse';
import { FamilyModel } from './family';
import { failure, fakeApi, ok } from './fakeApi.test-support';

describe('FamilyModel', () => {
  it('refuses to load without an ID token and makes no request', async () => {
    const api = fakeApi();
    const family = new FamilyModel(api);
    await family.load('');
    expect(family.state.get()).toEqual({ kind: 'error', message: 'No pudimos cargar la información de tu familia.' });
    expect(api.calls).toHaveLength(0);
  });

  it.each([
    ['a list', ok({ children: [{ id: 'a' }, null, 'x'] }), { kind: 'ready', value: [parseChild({ id: 'a' })] }],
    [
      'a failure',
      failure('Tu sesión expiró. Vuelve a entrar para continuar.', 401),
      { kind: 'error', message: 'Tu sesión expiró. Vuelve a entrar para continuar.' },
    ],
    [
      'a failure without text',
      failure(''),
      { kind: 'error', message: 'No pudimos cargar la información de tu familia.' },
    ],
    ['no children list', ok({}), { kind: 'error', message: 'No pudimos cargar la información de tu familia.' }],
  ])('reads %s', async (_, result, expected) => {
    const api = fakeApi();
    const family = new FamilyModel(api);
    void family.load('token');
    await api.next('listChildren').answer(result);
    expect(family.state.get()).toEqual(expected);
  });

  it('keeps only the answer of the latest load', async () => {
    const api = fakeApi();
    const family = new FamilyModel(api);
    void family.load('token-1');
    void family.load('token-2');
    const [first, second] = api.callsOf('listChildren');
    await second!.answer(ok({ children: [] }));
    await first!.answer(ok({ children: [{ id: 'viejo' }] }));
    expect(family.state.get()).toEqual({ kind: 'ready', value: [] });
  });
});
