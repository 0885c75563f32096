import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { failure, fakeApi, flush, ok, type FakeApi, type Wire } from './fakeApi.test-support';
import { ParentAreaView } from './ParentAreaView';
import type { Analysis, Child, Session, Topic } from '../api/types';

afterEach(cleanup);

const ana: Wire<Child> = {
  id: 'hijo-1',
  name: 'ana maría gómez',
  grade_level: 3,
  school_profile_id: 'sp-1',
  school_name: 'Colegio Andino',
  avatar_url: null,
  active_brains: ['public', 'school', 'family'],
};
const leo: Wire<Child> = { id: 'hijo-2', name: 'Leo', grade_level: 12, school_name: null, active_brains: [] };

const sessions: Wire<Session>[] = [
  { id: 's1', child_id: 'hijo-1', status: 'completed', started_at: '2025-03-05T15:04:00Z', duration_s: 2100 },
  { id: 's2', child_id: 'hijo-1', status: 'pausada', started_at: 'ayer', duration_s: 0 },
];

const analysis: Wire<Analysis> = {
  session_id: 's1',
  summary: 'Ana practicó sumas con entusiasmo.',
  sentiment: 'entusiasmado',
  sentiment_rationale: 'Se rió mucho.',
  engagement: 'alto',
  topics: ['sumas'],
  interests: ['dinosaurios', 'espacio'],
  difficulties: [],
  evaluation_result: {
    items_total: 3,
    items_correct: 2,
    skipped: 1,
    per_item: [
      { index: 0, prompt: '2 + 2', correct: true },
      { index: 1, prompt: '5 + 3', correct: false },
      { index: 2, prompt: '7 + 1', correct: null },
    ],
  },
};

function renderArea(api: FakeApi, props: Partial<{ idToken: string; email: string; onBack(): void }> = {}) {
  const onBack = props.onBack ?? vi.fn();
  const view = (idToken: string) => (
    <ParentAreaView
      displayName="Marta Pérez"
      email={props.email ?? 'marta@example.com'}
      idToken={idToken}
      onBack={onBack}
      api={api}
    />
  );
  const result = render(view(props.idToken ?? 'token-1'));
  return { ...result, onBack, setToken: (token: string) => result.rerender(view(token)) };
}

async function withFamily(children: Wire<Child>[], options: { sessions?: Wire<Session>[] } = {}) {
  const api = fakeApi();
  const area = renderArea(api);
  await api.next('listChildren').answer(ok({ children }));
  await flush();
  for (const call of api.callsOf('listSessions')) await call.answer(ok(options.sessions ?? []));
  return { api, ...area };
}

const card = (name: string) => screen.getByRole('article', { name });

describe('header and family states', () => {
  it('shows who is signed in and goes back to the session', async () => {
    const api = fakeApi();
    const { onBack } = renderArea(api);
    expect(screen.getByText('Modo padre')).toBeTruthy();
    expect(screen.getByText('Marta Pérez')).toBeTruthy();
    expect(screen.getByText('marta@example.com')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Tu familia' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Volver a la sesión' }));
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('leaves the e-mail out when it is empty', () => {
    renderArea(fakeApi(), { email: '' });
    expect(screen.queryByText('marta@example.com')).toBeNull();
  });

  it('loads, fails with the service message and loads again on retry', async () => {
    const api = fakeApi();
    renderArea(api);
    expect(screen.getByRole('status').textContent).toBe('Cargando tu familia...');
    await api.next('listChildren').answer(failure('Algo no salió bien. Intenta de nuevo en un momento.'));
    expect(screen.getByRole('alert').textContent).toBe('Algo no salió bien. Intenta de nuevo en un momento.');
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    await flush();
    expect(screen.getByText('Cargando tu familia...')).toBeTruthy();
    await api.next('listChildren').answer(ok({ children: [] }));
    expect(screen.getByText('Aún no has agregado ningún hijo. Hazlo desde el panel del padre en la web.')).toBeTruthy();
  });

  it('shows the default text for a thrown failure and for a missing ID token', async () => {
    const api = fakeApi();
    renderArea(api);
    await api.next('listChildren').fail();
    expect(screen.getByRole('alert').textContent).toBe('No pudimos cargar la información de tu familia.');
    cleanup();

    const noToken = fakeApi();
    renderArea(noToken, { idToken: '' });
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('No pudimos cargar la información de tu familia.');
    expect(noToken.calls).toHaveLength(0);
  });
});

describe('child cards', () => {
  it('shows initials, grade, school and knowledge tiers', async () => {
    await withFamily([ana, leo]);
    const anaCard = card('ana maría gómez');
    expect(within(anaCard).getByText('AG')).toBeTruthy();
    expect(within(anaCard).getByText('Tercero · Colegio Andino')).toBeTruthy();
    const tiers = within(anaCard).getByRole('group', { name: 'Cerebros activos' });
    expect(
      within(tiers)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['Público', 'Colegio', 'Familia']);

    const leoCard = card('Leo');
    expect(within(leoCard).getByText('L')).toBeTruthy();
    expect(within(leoCard).getByText('Grado 12')).toBeTruthy();
    expect(within(leoCard).getByText('Sin cerebros activos todavía.')).toBeTruthy();
  });

  it('renders records with missing or odd fields', async () => {
    const odd = { name: null, grade_level: 'tres', active_brains: ['galaxia', 7, null] } as unknown as Wire<Child>;
    const { api } = await withFamily([odd, { id: 'x' }], { sessions: [] });
    const cards = screen.getAllByRole('article');
    expect(cards).toHaveLength(2);
    expect(within(cards[0]!).getByText('?')).toBeTruthy();
    expect(
      within(cards[0]!)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['galaxia', '7']);
    // The child without an id is not asked about.
    expect(api.callsOf('listSessions').map((call) => call.args)).toEqual([['x']]);
    expect(within(cards[0]!).getByRole('alert').textContent).toBe('No pudimos cargar las sesiones de tu hijo.');
  });
});

describe('lesson-of-the-day picker', () => {
  const topics: Wire<Topic>[] = [
    { subject: 'math', slug: 'restas', name: { es: 'Restas' }, status: { grounded: false }, display_order: 1 },
    { subject: 'math', slug: 'divisiones', name: {}, status: { grounded: false }, display_order: 2 },
    { subject: 'math', slug: 'sumas', name: { es: 'Sumas' }, status: { grounded: true }, display_order: 3 },
  ];

  async function openPicker() {
    const family = await withFamily([ana]);
    fireEvent.click(screen.getByRole('button', { name: 'Fijar la clase de hoy de ana maría gómez' }));
    await flush();
    expect(screen.getByText('Buscando temas de ana maría gómez...')).toBeTruthy();
    expect(family.api.next('listTopics').args).toEqual(['hijo-1']);
    return family;
  }

  it('lists ready topics first, saves the chosen one and offers to change it', async () => {
    const { api } = await openPicker();
    await api.next('listTopics').answer(ok({ topics }));
    expect(screen.getByText('Elige el tema de hoy')).toBeTruthy();
    const buttons = within(screen.getByRole('region', { name: 'Clase de hoy de ana maría gómez' }))
      .getAllByRole('button')
      .filter((button) => button.classList.contains('kv-parent-topic')) as HTMLButtonElement[];
    expect(buttons.map((button) => [button.textContent, button.disabled])).toEqual([
      ['SumasListo', false],
      ['RestasPróximamente', true],
      ['divisionesPróximamente', true],
    ]);

    fireEvent.click(buttons[0]!);
    await flush();
    expect(screen.getByText('Fijando "Sumas"...')).toBeTruthy();
    expect(api.next('setLessonOfTheDay').args).toEqual(['hijo-1', { subject: 'math', topic: 'sumas', title: 'Sumas' }]);
    await api.next('setLessonOfTheDay').answer(ok({ id: 'a1', title: 'Sumas', status: 'pending' }));
    expect(screen.getByText('Sumas', { selector: 'strong' }).parentElement?.textContent).toBe('✅ Clase de hoy: Sumas');
    expect(
      screen.getByText('Cuando ana maría gómez entre a la sesión, Korvik abre directo con este tema.'),
    ).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Cambiar tema' }));
    await flush();
    expect(screen.getByText('Buscando temas de ana maría gómez...')).toBeTruthy();
  });

  it('shows a failure with a retry and closes a list without ready topics', async () => {
    const { api } = await openPicker();
    await api.next('listTopics').answer(failure('No encontramos tu perfil.', 404));
    const region = screen.getByRole('region', { name: 'Clase de hoy de ana maría gómez' });
    expect(within(region).getByRole('alert').textContent).toBe('No encontramos tu perfil.');
    fireEvent.click(within(region).getByRole('button', { name: 'Reintentar' }));
    await flush();
    await api.next('listTopics').answer(ok({ topics: [] }));
    expect(screen.getByText('Aún no hay temas listos para este grado. Estamos preparando el material.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    await flush();
    expect(screen.getByRole('button', { name: 'Fijar la clase de hoy de ana maría gómez' })).toBeTruthy();
  });

  it('cancels from the list', async () => {
    const { api } = await openPicker();
    await api.next('listTopics').answer(ok({ topics }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancelar' }));
    await flush();
    expect(screen.getByRole('button', { name: 'Fijar la clase de hoy de ana maría gómez' })).toBeTruthy();
  });
});

describe('recent sessions and analyses', () => {
  const rowOf = (pattern: RegExp) => screen.getByRole('button', { name: pattern });

  it('lists sessions as toggles with date, status and duration', async () => {
    await withFamily([ana], { sessions });
    const rows = within(screen.getByRole('region', { name: 'Sesiones recientes de ana maría gómez' })).getAllByRole(
      'button',
    );
    const date = new Intl.DateTimeFormat('es-CO', { dateStyle: 'medium', timeStyle: 'short' }).format(
      new Date('2025-03-05T15:04:00Z'),
    );
    expect(rows.map((row) => [row.textContent, row.getAttribute('aria-expanded')])).toEqual([
      [`${date}Completada · 35 min▸`, 'false'],
      ['ayerpausada · —▸', 'false'],
    ]);
  });

  it('shows the loading, empty and error states with a retry', async () => {
    const api = fakeApi();
    renderArea(api);
    await api.next('listChildren').answer(ok({ children: [ana] }));
    expect(screen.getByText('Cargando sesiones...')).toBeTruthy();
    await api.next('listSessions').answer(failure(''));
    expect(screen.getByRole('alert').textContent).toBe('No pudimos cargar las sesiones de tu hijo.');
    fireEvent.click(screen.getByRole('button', { name: 'Reintentar' }));
    await flush();
    await api.next('listSessions').answer(ok([]));
    expect(
      screen.getByText(
        'Todavía no hay sesiones. Cuando tu hijo practique con Korvik, verás aquí el resumen de cada clase.',
      ),
    ).toBeTruthy();
  });

  it('opens a session, shows its analysis and asks for it once across open, close and open', async () => {
    const { api } = await withFamily([ana], { sessions });
    fireEvent.click(rowOf(/Completada/));
    await flush();
    expect(rowOf(/Completada/).getAttribute('aria-expanded')).toBe('true');
    expect(rowOf(/Completada/).textContent).toMatch(/▾$/);
    expect(screen.getByText('Cargando análisis...')).toBeTruthy();
    await api.next('getSessionAnalysis').answer(ok(analysis));

    expect(screen.getByText('Ánimo: Entusiasmado')).toBeTruthy();
    expect(screen.getByText('Participación: Alta')).toBeTruthy();
    expect(screen.getByText('Ana practicó sumas con entusiasmo.')).toBeTruthy();
    expect(screen.getByText('Se rió mucho.')).toBeTruthy();
    expect(within(screen.getByRole('group', { name: 'Temas' })).getByText('sumas')).toBeTruthy();
    expect(within(screen.getByRole('group', { name: 'Intereses' })).getAllByRole('listitem')).toHaveLength(2);
    expect(screen.queryByRole('group', { name: 'Dónde necesitó apoyo' })).toBeNull();
    const review = screen.getByRole('group', { name: 'Repaso de la clase' });
    expect(within(review).getByText('2 de 3 bien')).toBeTruthy();
    expect(
      within(review)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['✅2 + 2', '🔁5 + 3', '—7 + 1']);
    expect(within(review).getByText('1 pregunta quedó sin responder')).toBeTruthy();

    fireEvent.click(rowOf(/Completada/));
    await flush();
    expect(rowOf(/Completada/).getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByText('Ánimo: Entusiasmado')).toBeNull();
    fireEvent.click(rowOf(/Completada/));
    await flush();
    expect(screen.getByText('Ánimo: Entusiasmado')).toBeTruthy();
    expect(api.callsOf('getSessionAnalysis')).toHaveLength(1);
  });

  it('keeps one session open at a time', async () => {
    const { api } = await withFamily([ana], { sessions });
    fireEvent.click(rowOf(/Completada/));
    await flush();
    fireEvent.click(rowOf(/pausada/));
    await flush();
    expect(rowOf(/Completada/).getAttribute('aria-expanded')).toBe('false');
    expect(rowOf(/pausada/).getAttribute('aria-expanded')).toBe('true');
    expect(api.callsOf('getSessionAnalysis').map((call) => call.args)).toEqual([['s1'], ['s2']]);
  });

  it.each([
    ['a missing analysis (404)', ok(null), 'El análisis de esta sesión aún no está disponible.'],
    ['a failure', failure('Algo no salió bien.', 418), 'Algo no salió bien.'],
  ])('shows %s', async (_, result, text) => {
    const { api } = await withFamily([ana], { sessions });
    fireEvent.click(rowOf(/Completada/));
    await flush();
    await api.next('getSessionAnalysis').answer(result);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('shows no review box when no item was evaluated, and words skipped questions in plural', async () => {
    const { api } = await withFamily([ana], { sessions });
    fireEvent.click(rowOf(/Completada/));
    await flush();
    await api
      .next('getSessionAnalysis')
      .answer(ok({ ...analysis, evaluation_result: { items_total: 0, items_correct: 0, skipped: 2, per_item: [] } }));
    expect(screen.getByText('Ánimo: Entusiasmado')).toBeTruthy();
    expect(screen.queryByText('Repaso de la clase')).toBeNull();

    fireEvent.click(rowOf(/pausada/));
    await flush();
    await api
      .next('getSessionAnalysis')
      .answer(ok({ ...analysis, evaluation_result: { items_total: 4, items_correct: 1, skipped: 3, per_item: [] } }));
    expect(screen.getByText('3 preguntas quedaron sin responder')).toBeTruthy();
  });

  it('renders an analysis with missing fields and unknown values', async () => {
    const { api } = await withFamily([ana], { sessions });
    fireEvent.click(rowOf(/Completada/));
    await flush();
    await api.next('getSessionAnalysis').answer(
      ok({
        sentiment: 'eufórico',
        topics: 'sumas',
        evaluation_result: { items_total: 2, per_item: [null, { prompt: 'x' }] },
      }),
    );
    expect(screen.getByText('Ánimo: eufórico')).toBeTruthy();
    expect(screen.getByText('Participación: —')).toBeTruthy();
    expect(screen.queryByRole('group', { name: 'Temas' })).toBeNull();
    const review = screen.getByRole('group', { name: 'Repaso de la clase' });
    expect(within(review).getByText('0 de 2 bien')).toBeTruthy();
    expect(
      within(review)
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual(['—x']);
  });
});

describe('ID token changes', () => {
  it('reloads the family and drops the analysis answer of the discarded cards', async () => {
    const { api, setToken } = await withFamily([ana], { sessions });
    fireEvent.click(screen.getByRole('button', { name: /Completada/ }));
    await flush();
    const stale = api.next('getSessionAnalysis');

    setToken('token-2');
    await flush();
    expect(screen.getByText('Cargando tu familia...')).toBeTruthy();
    expect(screen.queryByRole('article')).toBeNull();
    expect(api.callsOf('listChildren')).toHaveLength(2);

    await api.next('listChildren').answer(ok({ children: [ana] }));
    await api.next('listSessions').answer(ok(sessions));
    await stale.answer(ok(analysis));
    expect(screen.queryByText('Ánimo: Entusiasmado')).toBeNull();
    expect(screen.getByRole('button', { name: /Completada/ }).getAttribute('aria-expanded')).toBe('false');

    fireEvent.click(screen.getByRole('button', { name: /Completada/ }));
    await flush();
    expect(api.callsOf('getSessionAnalysis')).toHaveLength(2);
    expect(screen.getByText('Cargando análisis...')).toBeTruthy();
  });

  it('takes only the family answer of the latest token', async () => {
    const api = fakeApi();
    const { setToken } = renderArea(api);
    setToken('token-2');
    await flush();
    const [first, second] = api.callsOf('listChildren');
    await second!.answer(ok({ children: [leo] }));
    await first!.answer(ok({ children: [ana] }));
    expect(screen.getAllByRole('article').map((article) => article.querySelector('h2')?.textContent)).toEqual(['Leo']);
  });
});
