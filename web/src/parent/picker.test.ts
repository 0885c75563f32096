import { describe, expect, it } from 'vitest';
import { failure, fakeApi, ok } from './fakeApi.test-support';
import { LessonPickerModel, nextPickerState, PICKER_COLLAPSED, type PickerState } from './picker';
import { parseAgendaItem, parseTopic, parseTopicsList } from '../api/parse';

const sumas = parseTopic({
  subject: 'math',
  slug: 'sumas',
  name: { es: 'Sumas' },
  status: { grounded: true },
  display_order: 2,
});
const restas = parseTopic({ subject: 'math', slug: 'restas', name: {}, status: { grounded: false }, display_order: 1 });
const saved = (wire: unknown) => ok(parseAgendaItem(wire));

describe('nextPickerState', () => {
  const list: PickerState = { kind: 'list', topics: [sumas, restas] };

  it('ignores events that do not fit the current state', () => {
    const cases: [PickerState, Parameters<typeof nextPickerState>[1]][] = [
      [{ kind: 'loading' }, { type: 'open' }],
      [list, { type: 'relist' }],
      [{ kind: 'saving', label: 'Sumas' }, { type: 'close' }],
      [PICKER_COLLAPSED, { type: 'topicsAnswered', result: ok({ topics: [] }) }],
      [list, { type: 'choose', topic: restas }], // not ready: disabled
      [{ kind: 'loading' }, { type: 'saveAnswered', label: 'x', result: saved({ title: 'x' }) }],
    ];
    for (const [state, event] of cases) expect(nextPickerState(state, event)).toBe(state);
  });

  it('sorts the listed topics and turns failures into messages', () => {
    const loading: PickerState = { kind: 'loading' };
    expect(
      nextPickerState(loading, { type: 'topicsAnswered', result: ok(parseTopicsList({ topics: [restas, sumas, 7] })) }),
    ).toEqual({
      kind: 'list',
      topics: [sumas, restas],
    });
    expect(
      nextPickerState(loading, { type: 'topicsAnswered', result: failure('No encontramos tu perfil.', 404) }),
    ).toEqual({
      kind: 'error',
      message: 'No encontramos tu perfil.',
    });
    expect(nextPickerState(loading, { type: 'topicsAnswered', result: 'thrown' })).toEqual({
      kind: 'error',
      message: 'Algo no salió bien.',
    });
  });

  it('takes the saved title, or the chosen label when the answer has none', () => {
    const saving: PickerState = { kind: 'saving', label: 'Sumas' };
    expect(
      nextPickerState(saving, { type: 'saveAnswered', label: 'Sumas', result: saved({ title: 'Sumas y más' }) }),
    ).toEqual({ kind: 'done', title: 'Sumas y más' });
    expect(nextPickerState(saving, { type: 'saveAnswered', label: 'Sumas', result: saved({}) })).toEqual({
      kind: 'done',
      title: 'Sumas',
    });
  });
});

describe('LessonPickerModel', () => {
  it('lists, saves and lists again', async () => {
    const api = fakeApi();
    const picker = new LessonPickerModel(api, 'niña 1');
    picker.open();
    expect(picker.state.get()).toEqual({ kind: 'loading' });
    expect(api.next('listTopics').args).toEqual(['niña 1']);
    await api.next('listTopics').answer(ok({ topics: [restas, sumas] }));
    expect(picker.state.get()).toEqual({ kind: 'list', topics: [sumas, restas] });

    picker.choose(sumas);
    expect(picker.state.get()).toEqual({ kind: 'saving', label: 'Sumas' });
    expect(api.next('setLessonOfTheDay').args).toEqual(['niña 1', { subject: 'math', topic: 'sumas', title: 'Sumas' }]);
    await api.next('setLessonOfTheDay').answer(ok({ title: 'Sumas', status: 'pending' }));
    expect(picker.state.get()).toEqual({ kind: 'done', title: 'Sumas' });

    picker.relist();
    expect(picker.state.get()).toEqual({ kind: 'loading' });
    expect(api.callsOf('listTopics')).toHaveLength(2);
  });

  it('never leaves the parent stuck after a failed save', async () => {
    const api = fakeApi();
    const picker = new LessonPickerModel(api, 'c1');
    picker.open();
    await api.next('listTopics').answer(ok({ topics: [sumas] }));
    picker.choose(sumas);
    await api.next('setLessonOfTheDay').fail();
    expect(picker.state.get()).toEqual({ kind: 'error', message: 'Algo no salió bien.' });
    picker.relist();
    await api.next('listTopics').answer(ok({ topics: [] }));
    expect(picker.state.get()).toEqual({ kind: 'list', topics: [] });
    picker.close();
    expect(picker.state.get()).toBe(PICKER_COLLAPSED);
  });

  it.each([
    ['a topics answer without its list', { temas: [] }],
    ['a topics list that is not a list', { topics: 'sumas' }],
  ])('%s fails with the default text', async (_name, answer) => {
    const api = fakeApi();
    const picker = new LessonPickerModel(api, 'c1');
    picker.open();
    await api.next('listTopics').answer(ok(answer));
    expect(picker.state.get()).toEqual({ kind: 'error', message: 'Algo no salió bien.' });
  });

  it('drops answers that arrive after the picker was discarded', async () => {
    const api = fakeApi();
    const picker = new LessonPickerModel(api, 'c1');
    picker.open();
    picker.dispose();
    await api.next('listTopics').answer(ok({ topics: [sumas] }));
    expect(picker.state.get()).toEqual({ kind: 'loading' });
  });
});
