import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { GameConfig } from '../config';
import { DeclarativeGame } from '../DeclarativeGame';
import { classifyConfig, matchConfig, orderConfig, selectionConfig, shadeConfig } from '../fixtures';
import { PAIR_COLOURS } from '../MatchGame';

afterEach(cleanup);

const columnTexts = (name: string) =>
  within(screen.getByRole('group', { name }))
    .getAllByRole('button')
    .map((b) => b.getAttribute('aria-label'));

function play(config: GameConfig) {
  const onComplete = vi.fn();
  render(<DeclarativeGame config={config} onComplete={onComplete} />);
  return onComplete;
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });

describe('shade the fraction', () => {
  it('a single-part circle is right after one tap', () => {
    const onComplete = play({
      type: 'drag-drop',
      instructions_es: 'Sombrea.',
      max_attempts_per_round: 1,
      feedback_correct_es: '¡Bien!',
      feedback_retry_es: 'Otra vez.',
      rounds: [{ prompt_es: 'Sombrea todo', whole_parts: 1, target_shaded: 1, explanation_es: 'Todo.' }],
    });
    expect(screen.getByText('Sombrea la fracción')).toBeTruthy();
    const slice = button('Porción 1 de 1, sin sombrear');
    expect(slice.tagName.toLowerCase()).toBe('circle');
    fireEvent.click(slice);
    expect(button('Porción 1 de 1, sombreada').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('Sombreadas: 1 de 1')).toBeTruthy();
    fireEvent.click(button('Comprobar'));
    expect(screen.getByText('¡Bien!')).toBeTruthy();
    fireEvent.click(button('¡Terminé!'));
    expect(onComplete).toHaveBeenCalledWith({ correct: true, score: 1, total: 1 });
    expect(screen.getByText('¡Lo lograste!')).toBeTruthy();
    expect(screen.getByText('Acertaste 1 de 1.')).toBeTruthy();
    expect(screen.queryByText(/Ronda/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Intentar otra vez' })).toBeNull();
  });

  it('counts any wedges, keeps them after a wrong check and starts each round empty', () => {
    play({
      type: 'drag-drop',
      instructions_es: 'Sombrea.',
      max_attempts_per_round: 3,
      feedback_correct_es: '¡Bien!',
      feedback_retry_es: 'Otra vez.',
      rounds: [
        { prompt_es: 'Dos de tres', whole_parts: 3, target_shaded: 2, explanation_es: 'Dos.' },
        { prompt_es: 'Uno de dos', whole_parts: 2, target_shaded: 1, explanation_es: 'Uno.' },
      ],
    });
    expect(screen.getByText('Ronda 1 de 2')).toBeTruthy();
    fireEvent.click(button('Porción 3 de 3, sin sombrear'));
    fireEvent.click(button('Comprobar'));
    expect(screen.getByText('Otra vez.')).toBeTruthy();
    expect(button('Porción 3 de 3, sombreada')).toBeTruthy();
    fireEvent.click(button('Porción 1 de 3, sin sombrear'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('Siguiente'));
    expect(screen.getByText('Ronda 2 de 2')).toBeTruthy();
    expect(screen.getByText('Sombreadas: 0 de 2')).toBeTruthy();
  });
});

describe('choose the answer', () => {
  it('with one attempt a wrong check reveals the explanation and offers "Siguiente"', () => {
    play({ ...selectionConfig, max_attempts_per_round: 1 });
    expect(button('Comprobar')).toHaveProperty('disabled', true);
    fireEvent.click(button('4'));
    expect(button('4').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Comprobar'));
    expect(screen.getByText('Casi, inténtalo otra vez.')).toBeTruthy();
    expect(screen.getByText('2 + 3 = 5.')).toBeTruthy();
    expect(button('5')).toHaveProperty('disabled', true);
    fireEvent.click(button('Siguiente'));
    expect(screen.getByText('Ronda 2 de 2')).toBeTruthy();
    expect(button('6').getAttribute('aria-pressed')).toBe('false');
  });

  it('a failed game offers "Intentar otra vez", which starts afresh and reports again', () => {
    const onComplete = play({ ...selectionConfig, max_attempts_per_round: 1 });
    fireEvent.click(button('4'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('Siguiente'));
    fireEvent.click(button('6'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('¡Terminé!'));
    expect(onComplete).toHaveBeenLastCalledWith({ correct: false, score: 1, total: 2 });
    expect(screen.getByText('¡Casi! Sigue intentando.')).toBeTruthy();
    fireEvent.click(button('Intentar otra vez'));
    expect(screen.getByText('Ronda 1 de 2')).toBeTruthy();
    fireEvent.click(button('5'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('Siguiente'));
    fireEvent.click(button('6'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('¡Terminé!'));
    expect(onComplete).toHaveBeenCalledTimes(2);
    expect(onComplete).toHaveBeenLastCalledWith({ correct: true, score: 2, total: 2 });
  });
});

describe('put it in order', () => {
  it('moves items and checks the arrangement against the expected order', () => {
    const onComplete = play(orderConfig);
    const list = screen.getByRole('list', { name: 'Lista para ordenar' });
    const rows = () =>
      within(list)
        .getAllByRole('listitem')
        .map((li) => li.textContent);
    expect(button('Subir 3')).toHaveProperty('disabled', true);
    expect(button('Bajar 2')).toHaveProperty('disabled', true);
    fireEvent.click(button('Bajar 3'));
    fireEvent.click(button('Bajar 3'));
    expect(rows()).toEqual(['11↑↓', '22↑↓', '33↑↓']);
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('¡Terminé!'));
    expect(onComplete).toHaveBeenCalledWith({ correct: true, score: 1, total: 1 });
    expect(button('Subir 2')).toHaveProperty('disabled', true);
  });
});

describe('classify each one', () => {
  it('right on the second check finishes as right with the full score', () => {
    const onComplete = play({ ...classifyConfig, max_attempts_per_round: 2 });
    const check = () => button('Comprobar');
    expect(button('Poner en Pares')).toHaveProperty('disabled', true);
    const placeAll = (targets: Record<string, string>) => {
      for (const [label, box] of Object.entries(targets)) {
        const pool = screen.getByRole('group', { name: 'Elementos para clasificar' });
        fireEvent.click(within(pool).getByRole('button', { name: label }));
        fireEvent.click(button(`Poner en ${box}`));
      }
    };
    placeAll({ '2': 'Pares', '3': 'Pares', '8': 'Impares' });
    expect(screen.getByText('Todos están en una caja. ¡Revisa y pulsa Comprobar!')).toBeTruthy();
    fireEvent.click(check());
    expect(screen.getByText('Casi, inténtalo otra vez.')).toBeTruthy();
    expect(onComplete).not.toHaveBeenCalled();

    // Tapping a placed chip returns it to the pool; the check waits until all are placed again.
    const categories = screen.getByRole('group', { name: 'Categorías' });
    fireEvent.click(within(categories).getByRole('button', { name: '3' }));
    fireEvent.click(within(categories).getByRole('button', { name: '8' }));
    expect(check()).toHaveProperty('disabled', true);
    placeAll({ '3': 'Impares' });
    expect(screen.queryByText('Casi, inténtalo otra vez.')).toBeNull();
    placeAll({ '8': 'Pares' });
    fireEvent.click(check());
    expect(onComplete).toHaveBeenCalledWith({ correct: true, score: 3, total: 3 });
    expect(screen.getByText('3: 3 es impar.')).toBeTruthy();
    expect(within(categories).getByRole('button', { name: '8' })).toHaveProperty('disabled', true);
  });

  it('finishes with the partial score when the attempts run out', () => {
    const onComplete = play({ ...classifyConfig, max_attempts_per_round: 1 });
    for (const label of ['2', '3', '8']) {
      fireEvent.click(button(label));
      fireEvent.click(button('Poner en Pares'));
    }
    fireEvent.click(button('Comprobar'));
    expect(onComplete).toHaveBeenCalledWith({ correct: false, score: 2, total: 3 });
    expect(button('3').className).toContain('kv-chip--wrong');
    expect(button('2').className).toContain('kv-chip--right');
  });
});

describe('match the pairs', () => {
  it('matches, unmatches and colours pairs, then checks', () => {
    const onComplete = play(matchConfig);
    fireEvent.click(button('Une: Perro'));
    expect(button('Une: Perro').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Con: Maúlla'));
    expect(button('Une: Perro').style.borderColor).toBe('rgb(127, 255, 212)');
    expect(button('Con: Maúlla').style.borderColor).toBe('rgb(127, 255, 212)');
    // Tapping the matched right item frees the left one.
    fireEvent.click(button('Con: Maúlla'));
    expect(button('Une: Perro').style.borderColor).toBe('');
    // A right tap with nothing selected does nothing.
    fireEvent.click(button('Con: Ladra'));
    expect(button('Con: Ladra').style.borderColor).toBe('');

    matchConfig.pairs.forEach((pair, i) => {
      fireEvent.click(button(`Une: ${pair.left_es}`));
      fireEvent.click(button(`Con: ${matchConfig.pairs[(i + 1) % 6]!.right_es}`));
    });
    expect(button('Une: Gato').style.borderColor).toBe(hexToRgb(PAIR_COLOURS[1]));
    fireEvent.click(button('Comprobar'));
    expect(screen.getByText('Casi, inténtalo otra vez.')).toBeTruthy();

    // Re-tapping a matched left item unmatches and selects it; a tap on a taken right item only frees it.
    fireEvent.click(button('Une: Perro'));
    expect(button('Une: Perro').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('Con: Ladra'));
    expect(button('Une: León').style.borderColor).toBe('');
    expect(button('Con: Ladra').style.borderColor).toBe('');
    fireEvent.click(button('Con: Ladra'));
    expect(button('Con: Ladra').style.borderColor).toBe(hexToRgb(PAIR_COLOURS[0]));
    matchConfig.pairs.slice(1).forEach((pair) => fireEvent.click(button(`Con: ${pair.right_es}`)));
    expect(button('Comprobar')).toHaveProperty('disabled', true);
    matchConfig.pairs.slice(1).forEach((pair) => {
      fireEvent.click(button(`Une: ${pair.left_es}`));
      fireEvent.click(button(`Con: ${pair.right_es}`));
    });
    fireEvent.click(button('Comprobar'));
    expect(onComplete).toHaveBeenCalledWith({ correct: true, score: 6, total: 6 });
    expect(screen.getByText('Perro → Ladra: El perro ladra.')).toBeTruthy();
  });

  it('"Intentar otra vez" reshuffles both columns', () => {
    play({ ...matchConfig, max_attempts_per_round: 1 });
    const firstLeft = columnTexts('Columna izquierda');
    const firstRight = columnTexts('Columna derecha');
    matchConfig.pairs.forEach((pair, i) => {
      fireEvent.click(button(`Une: ${pair.left_es}`));
      fireEvent.click(button(`Con: ${matchConfig.pairs[(i + 1) % 6]!.right_es}`));
    });
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('Intentar otra vez'));
    expect(columnTexts('Columna izquierda')).not.toEqual(firstLeft);
    expect(columnTexts('Columna derecha')).not.toEqual(firstRight);
    expect(button('Comprobar')).toHaveProperty('disabled', true);
  });
});

describe('a second activation', () => {
  // The second click of a double click carries detail 2; a held Enter key repeats its keydown.
  const doubleClick = (name: string) => {
    const target = button(name);
    fireEvent.click(target, { detail: 1 });
    fireEvent.click(screen.queryByRole('button', { name }) ?? target, { detail: 2 });
  };

  it.each([
    ['shade', shadeConfig, () => fireEvent.click(button('Porción 1 de 4, sin sombrear'))],
    ['selection', selectionConfig, () => fireEvent.click(button('4'))],
  ] as const)('%s: a double click on "Comprobar" after a wrong answer spends one attempt', (_, config, answerWrong) => {
    play(config);
    answerWrong();
    const target = button('Comprobar');
    fireEvent.click(target, { detail: 1 });
    fireEvent.click(target, { detail: 1 }); // a slow second tap on the same answer is not judged again either
    fireEvent.click(target, { detail: 2 });
    expect(screen.getByText('Casi, inténtalo otra vez.')).toBeTruthy();
    expect(screen.queryByText(config.rounds[0]!.explanation_es)).toBeNull();
    expect(button('Comprobar')).toBeTruthy();
  });

  it('a changed answer can be checked again after a wrong one', () => {
    play(shadeConfig);
    fireEvent.click(button('Porción 1 de 4, sin sombrear'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('Porción 2 de 4, sin sombrear'));
    fireEvent.click(button('Comprobar'));
    expect(screen.getByText('Tres de cuatro partes.')).toBeTruthy();
  });

  it('a double click on a right "Comprobar" does not also press "Siguiente"', () => {
    play(selectionConfig);
    fireEvent.click(button('5'));
    doubleClick('Comprobar');
    expect(screen.getByText('¡Muy bien!')).toBeTruthy();
    expect(screen.getByText('Ronda 1 de 2')).toBeTruthy();
  });

  it('a double click on "Siguiente" does not check the next round', () => {
    play(shadeConfig);
    fireEvent.click(button('Porción 1 de 4, sin sombrear'));
    fireEvent.click(button('Comprobar'));
    fireEvent.click(button('Comprobar'), { detail: 1 }); // unchanged: ignored, still one attempt left
    fireEvent.click(button('Porción 2 de 4, sin sombrear'));
    fireEvent.click(button('Comprobar'));
    expect(button('Siguiente')).toBeTruthy();
    const next = button('Siguiente');
    fireEvent.click(next, { detail: 1 });
    expect(screen.getByText('Ronda 2 de 2')).toBeTruthy();
    fireEvent.click(button('Comprobar'), { detail: 2 });
    expect(screen.queryByText('Casi, inténtalo otra vez.')).toBeNull();
  });

  it('a held Enter key does not repeat the activation', () => {
    play(selectionConfig);
    fireEvent.click(button('5'));
    const first = fireEvent.keyDown(button('Comprobar'), { key: 'Enter', repeat: false });
    const repeated = fireEvent.keyDown(button('Comprobar'), { key: 'Enter', repeat: true });
    expect(first).toBe(true);
    expect(repeated).toBe(false); // default prevented: no click
  });

  it.each([
    [
      'classify',
      classifyConfig,
      () =>
        classifyConfig.items.forEach((item) => {
          fireEvent.click(button(item.label_es));
          fireEvent.click(button('Poner en Impares'));
        }),
    ],
    [
      'match',
      matchConfig,
      () =>
        matchConfig.pairs.forEach((pair, i) => {
          fireEvent.click(button(`Une: ${pair.left_es}`));
          fireEvent.click(button(`Con: ${matchConfig.pairs[(i + 1) % 6]!.right_es}`));
        }),
    ],
  ] as const)('%s: checking the same wrong board twice spends one attempt', (_, config, fillWrong) => {
    const onComplete = play(config);
    fillWrong();
    fireEvent.click(button('Comprobar'), { detail: 1 });
    fireEvent.click(button('Comprobar'), { detail: 2 });
    fireEvent.click(button('Comprobar'), { detail: 1 });
    expect(onComplete).not.toHaveBeenCalled();
    expect(screen.getByText('Casi, inténtalo otra vez.')).toBeTruthy();
  });

  it('"Intentar otra vez" with three pairs never shows the same board again', () => {
    const three = { ...matchConfig, max_attempts_per_round: 1, pairs: matchConfig.pairs.slice(0, 3) };
    play(three);
    for (let run = 0; run < 4; run++) {
      const before = [columnTexts('Columna izquierda'), columnTexts('Columna derecha')];
      three.pairs.forEach((pair, i) => {
        fireEvent.click(button(`Une: ${pair.left_es}`));
        fireEvent.click(button(`Con: ${three.pairs[(i + 1) % 3]!.right_es}`));
      });
      fireEvent.click(button('Comprobar'));
      fireEvent.click(button('Intentar otra vez'));
      expect([columnTexts('Columna izquierda'), columnTexts('Columna derecha')]).not.toEqual(before);
    }
  });
});

function hexToRgb(hex: string): string {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
}
