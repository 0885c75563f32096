import { fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { selectionConfig } from '../../games/fixtures';
import type { DirectorStage, EnrichmentMessage, EvaluationQuestion, LessonStep } from '../../voice/types';
import { UNAVAILABLE_NOTE } from '../EnrichmentCard';
import { LessonStepCard } from '../LessonStepCard';
import { StageView } from '../StageView';

const step: LessonStep = {
  index: 1,
  total: 4,
  title: 'Sumas con manzanas',
  phase: 'check',
  visual_spec: { kind: 'counting_objects', caption: '', params: { object: 'apple', count: 3, layout: 'row' } },
  check_question: { q: '¿Cuántas hay?', options: ['1', '2', '3', '4'], answer_idx: 2, explanation: 'Tres.' },
};

describe('lesson step card', () => {
  it('shows progress, dots, title, figure and the read-only check question', () => {
    const { container } = render(<LessonStepCard step={step} />);
    const card = screen.getByRole('region', { name: 'Paso 2 de 4' });
    expect(within(card).getByText('Paso 2 de 4')).toBeTruthy();
    const dots = [...container.querySelectorAll('.kv-dot')];
    expect(dots.map((d) => d.classList.contains('kv-dot--done'))).toEqual([true, true, false, false]);
    expect(screen.getByRole('heading', { name: 'Sumas con manzanas' })).toBeTruthy();
    expect(screen.getByRole('img', { name: '3 apples en fila' })).toBeTruthy();
    const radios = screen.getAllByRole('radio') as HTMLInputElement[];
    expect(radios).toHaveLength(4);
    expect(radios.every((r) => r.disabled && !r.checked)).toBe(true);
    expect(container.textContent).toContain('A1B2C3D4');
  });

  it.each([
    ['no dots above seven steps', { total: 8 }, true, 0],
    ['no pill and no dots without a total', { total: 0 }, false, 0],
    ['no question while explaining', { phase: 'explain' as const, total: 3 }, true, 3],
  ])('%s', (_name, patch, pill, dotCount) => {
    const { container } = render(<LessonStepCard step={{ ...step, ...patch }} />);
    expect(container.querySelector('.kv-pill') !== null).toBe(pill);
    expect(container.querySelectorAll('.kv-dot')).toHaveLength(dotCount);
    if ('phase' in patch) expect(screen.queryAllByRole('radio')).toHaveLength(0);
  });

  it('an invalid figure leaves the rest of the card', () => {
    render(<LessonStepCard step={{ ...step, visual_spec: { kind: 'shape', caption: 'x', params: {} } }} />);
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByText('¿Cuántas hay?')).toBeTruthy();
  });

  it('renders nothing without a step', () => {
    expect(render(<LessonStepCard step={null} />).container.innerHTML).toBe('');
  });
});

const question: EvaluationQuestion = {
  type: 'evaluation_question',
  index: 0,
  total: 2,
  q: '¿2 + 2?',
  options: ['3', '4', '5'],
};

function renderStage(stage: DirectorStage) {
  const sendEnrichmentDone = vi.fn();
  const sendEvaluationAnswer = vi.fn();
  const view = render(
    <StageView stage={stage} sendEnrichmentDone={sendEnrichmentDone} sendEvaluationAnswer={sendEvaluationAnswer} />,
  );
  const rerender = (next: DirectorStage) =>
    view.rerender(
      <StageView stage={next} sendEnrichmentDone={sendEnrichmentDone} sendEvaluationAnswer={sendEvaluationAnswer} />,
    );
  return { ...view, rerender, sendEnrichmentDone, sendEvaluationAnswer };
}

describe('quiz card', () => {
  const quiz = (q: EvaluationQuestion | null, feedback: unknown = null): DirectorStage =>
    ({ stage: 'quiz', total: 2, question: q, feedback }) as DirectorStage;
  const option = (name: string) => screen.getByRole('radio', { name });

  it('shows nothing between evaluation_start and the first question', () => {
    expect(renderStage(quiz(null)).container.innerHTML).toBe('');
  });

  it('the first tap answers once and waits for feedback; feedback marks right, wrong and dimmed', () => {
    const t = renderStage(quiz(question));
    expect(screen.getByRole('region', { name: 'Pregunta 1 de 2' })).toBeTruthy();
    expect(screen.getByRole('radiogroup', { name: 'Opciones de respuesta' })).toBeTruthy();
    fireEvent.click(option('3'));
    fireEvent.click(option('4'));
    expect(t.sendEvaluationAnswer).toHaveBeenCalledTimes(1);
    expect(t.sendEvaluationAnswer).toHaveBeenCalledWith(0, 0);
    expect(screen.getByRole('status').textContent).toBe('Korvik está revisando…');

    // Feedback for another question leaves the card as it is.
    t.rerender(
      quiz(question, { type: 'evaluation_feedback', index: 1, correct: true, answer_idx: 2, explanation: 'x' }),
    );
    expect(option('3').getAttribute('data-state')).toBe('selected');
    expect(screen.getByText('Korvik está revisando…')).toBeTruthy();

    t.rerender(
      quiz(question, { type: 'evaluation_feedback', index: 0, correct: false, answer_idx: 1, explanation: 'Son 4.' }),
    );
    expect(['3', '4', '5'].map((n) => option(n).getAttribute('data-state'))).toEqual(['wrong', 'correct', 'dimmed']);
    expect(screen.queryByText('Korvik está revisando…')).toBeNull();
    expect(screen.getByText('Son 4.').parentElement!.className).toContain('kv-quiz-feedback--wrong');
    expect(screen.getByText('💡')).toBeTruthy();
  });

  it('feedback without an answer locks the card; a new question index starts fresh', () => {
    const t = renderStage(
      quiz(question, { type: 'evaluation_feedback', index: 0, correct: true, answer_idx: 1, explanation: '¡Sí!' }),
    );
    expect(option('4').getAttribute('data-state')).toBe('correct');
    expect(option('3').getAttribute('aria-disabled')).toBe('true');
    expect(screen.getByText('🌟')).toBeTruthy();
    t.rerender(quiz({ ...question, index: 1, q: '¿3 + 3?', options: ['6', '7'] }));
    expect(screen.getByRole('region', { name: 'Pregunta 2 de 2' })).toBeTruthy();
    fireEvent.click(option('7'));
    expect(t.sendEvaluationAnswer).toHaveBeenCalledWith(1, 1);
  });
});

describe('quiz card by keyboard and screen reader', () => {
  const quiz = (q: EvaluationQuestion, feedback: unknown = null): DirectorStage =>
    ({ stage: 'quiz', total: 2, question: q, feedback }) as DirectorStage;
  const option = (name: string) => screen.getByRole('radio', { name });
  const focused = () => document.activeElement?.textContent;

  it('is one tab stop; arrows, Home and End move between options without answering', () => {
    const t = renderStage(quiz(question));
    expect(['3', '4', '5'].map((n) => option(n).tabIndex)).toEqual([0, -1, -1]);
    option('3').focus();
    for (const [key, expected] of [
      ['ArrowDown', 'B4'],
      ['ArrowRight', 'C5'],
      ['ArrowDown', 'A3'],
      ['ArrowUp', 'C5'],
      ['ArrowLeft', 'B4'],
      ['Home', 'A3'],
      ['End', 'C5'],
    ] as const) {
      fireEvent.keyDown(document.activeElement!, { key });
      expect(focused(), key).toBe(expected);
    }
    expect(t.sendEvaluationAnswer).not.toHaveBeenCalled();
  });

  it('keeps focus on the chosen option once locked and announces right and wrong', () => {
    const t = renderStage(quiz(question));
    option('5').focus();
    fireEvent.click(option('5'));
    expect(document.activeElement).toBe(option('5'));
    expect(option('5').getAttribute('aria-disabled')).toBe('true');
    expect((option('5') as HTMLButtonElement).disabled).toBe(false);
    expect(['3', '4', '5'].map((n) => option(n).tabIndex)).toEqual([-1, -1, 0]);
    const live = screen.getByRole('status');
    expect(live.textContent).toBe('Korvik está revisando…');
    t.rerender(
      quiz(question, { type: 'evaluation_feedback', index: 0, correct: false, answer_idx: 1, explanation: 'Son 4.' }),
    );
    expect(screen.getByRole('status')).toBe(live);
    expect(live.textContent).toContain('No era esa. La respuesta es B: 4.');
    expect(document.activeElement).toBe(option('5'));
    fireEvent.click(option('3'));
    expect(t.sendEvaluationAnswer).toHaveBeenCalledTimes(1);

    t.rerender(
      quiz(
        { ...question, index: 1 },
        { type: 'evaluation_feedback', index: 1, correct: true, answer_idx: 0, explanation: 'Bien.' },
      ),
    );
    expect(screen.getByRole('status').textContent).toContain('¡Correcto! La respuesta es A: 3.');
  });

  it('after "Ya terminé" focus stays on the button, then moves to the next card', () => {
    const t = renderStage({ stage: 'enrichment', enrichment });
    const done = screen.getByRole('button', { name: 'Ya terminé' });
    done.focus();
    fireEvent.click(done);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '¡Genial!' }));
    t.rerender(quiz(question));
    expect(document.activeElement).toBe(screen.getByRole('region', { name: 'Pregunta 1 de 2' }));
  });

  it('a new card does not take focus from a control that still has it', () => {
    const outside = document.createElement('button');
    document.body.appendChild(outside);
    outside.focus();
    const t = renderStage({ stage: 'enrichment', enrichment });
    t.rerender(quiz(question));
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});

const enrichment: EnrichmentMessage = {
  type: 'enrichment',
  kind: 'video',
  asset_id: 'v1',
  title: '',
  url: 'https://videos.korvik.app/v1.mp4',
  step_index: 0,
};

describe('enrichment card', () => {
  it('a video sends enrichment_done once, from the button or the end of the video', () => {
    const t = renderStage({ stage: 'enrichment', enrichment });
    expect(screen.getByRole('region', { name: 'Video de Korvik' })).toBeTruthy();
    expect(screen.getByText('¡Mira esto!')).toBeTruthy();
    const video = t.container.querySelector('video')!;
    expect(video.getAttribute('src')).toBe(enrichment.url);
    expect(video.controls).toBe(true);
    expect(video.querySelector('track')!.getAttribute('kind')).toBe('captions');
    fireEvent.ended(video);
    fireEvent.click(screen.getByRole('button', { name: '¡Genial!' }));
    expect(t.sendEnrichmentDone).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: '¡Genial!' }).getAttribute('aria-disabled')).toBe('true');

    // A new enrichment message starts a fresh card.
    t.rerender({ stage: 'enrichment', enrichment: { ...enrichment } });
    fireEvent.click(screen.getByRole('button', { name: 'Ya terminé' }));
    expect(t.sendEnrichmentDone).toHaveBeenCalledTimes(2);
  });

  it('a web game is a sandboxed frame allowed only scripts', () => {
    const { container } = renderStage({
      stage: 'enrichment',
      enrichment: { ...enrichment, kind: 'game', title: 'Fracciones', url: 'https://juegos.korvik.app/f' },
    });
    expect(screen.getByRole('region', { name: 'Juego de Korvik' })).toBeTruthy();
    const frame = container.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')).toBe('allow-scripts');
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(frame.getAttribute('allow')).toBe('autoplay');
    expect(frame.getAttribute('title')).toBe('Fracciones');
  });

  it.each(['javascript:alert(1)', 'korvik://localhost/', 'no es una url'])('%s shows the unavailable note', (url) => {
    const { container } = renderStage({ stage: 'enrichment', enrichment: { ...enrichment, kind: 'game', url } });
    expect(screen.getByText(UNAVAILABLE_NOTE)).toBeTruthy();
    expect(screen.getByText('¡A jugar!')).toBeTruthy();
    expect(container.querySelector('iframe, video')).toBeNull();
  });

  it('a declarative game is played in place and its completion ends the enrichment', () => {
    const config = { ...selectionConfig, rounds: [selectionConfig.rounds[0]!] };
    const t = renderStage({
      stage: 'enrichment',
      enrichment: { ...enrichment, kind: 'game', url: 'javascript:void(0)', engine: 'declarative', config },
    });
    expect(screen.getByText('Elige la respuesta')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '5' }));
    fireEvent.click(screen.getByRole('button', { name: 'Comprobar' }));
    fireEvent.click(screen.getByRole('button', { name: '¡Terminé!' }));
    expect(t.sendEnrichmentDone).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: '¡Genial!' })).toBeTruthy();
  });
});

describe('summary card', () => {
  it.each([
    [1, 3, 3, 'paso', '¡Perfecto! Lo dominaste 🌟'],
    [4, 1, 3, 'pasos', '¡Muy bien! Cada vez más cerca 💪'],
    [0, 0, 2, 'pasos', '¡Buen intento! Practicar es aprender ✨'],
  ])('%i steps, %i of %i', (steps, score, total, word, verdict) => {
    renderStage({
      stage: 'wrap_up',
      wrapUp: { type: 'wrap_up', steps_completed: steps, quiz_score: score, quiz_total: total },
    });
    const card = screen.getByRole('region', { name: 'Resumen de la clase' });
    expect(card.textContent).toContain(`Recorriste ${steps} ${word}`);
    expect(card.textContent).toContain(`Quiz: ${score} de ${total}`);
    expect(card.textContent).toContain(verdict);
  });

  it('no quiz box without questions', () => {
    renderStage({ stage: 'wrap_up', wrapUp: { type: 'wrap_up', steps_completed: 2, quiz_score: 0, quiz_total: 0 } });
    expect(screen.getByText('¡Terminaste la clase!')).toBeTruthy();
    expect(screen.queryByText(/Quiz:/)).toBeNull();
  });
});

describe('stage boundary', () => {
  it('leaves out a card that fails to render and retries on the next stage', async () => {
    const { StageBoundary } = await import('../StageBoundary');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const Card = ({ fail }: { fail: boolean }) => {
      if (fail) throw new Error('tarjeta rota');
      return <p>Tarjeta</p>;
    };
    const view = render(
      <div>
        <p>Controles</p>
        <StageBoundary resetKey={1}>
          <Card fail />
        </StageBoundary>
      </div>,
    );
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
    expect(screen.getByText('Controles')).toBeTruthy();
    expect(screen.queryByText('Tarjeta')).toBeNull();
    view.rerender(
      <div>
        <p>Controles</p>
        <StageBoundary resetKey={2}>
          <Card fail={false} />
        </StageBoundary>
      </div>,
    );
    expect(await screen.findByText('Tarjeta')).toBeTruthy();
    warn.mockRestore();
  });
});
