// Sample configurations used by the game tests and the screenshot page.
import type { GameConfig } from './config';

const common = {
  instructions_es: 'Lee con calma y responde.',
  max_attempts_per_round: 2,
  feedback_correct_es: '¡Muy bien!',
  feedback_retry_es: 'Casi, inténtalo otra vez.',
};

export const shadeConfig = {
  type: 'drag-drop',
  ...common,
  rounds: [
    {
      prompt_es: 'Sombrea 3/4 del círculo',
      whole_parts: 4,
      target_shaded: 3,
      explanation_es: 'Tres de cuatro partes.',
    },
    { prompt_es: 'Sombrea 1/2', whole_parts: 2, target_shaded: 1, explanation_es: 'Una de dos partes.' },
  ],
} satisfies GameConfig;

export const selectionConfig = {
  type: 'selection',
  ...common,
  rounds: [
    { prompt_es: '¿Cuánto es 2 + 3?', options_es: ['4', '5', '6'], answer_idx: 1, explanation_es: '2 + 3 = 5.' },
    { prompt_es: '¿Cuánto es 3 + 3?', options_es: ['6', '7'], answer_idx: 0, explanation_es: '3 + 3 = 6.' },
  ],
} satisfies GameConfig;

export const orderConfig = {
  type: 'order',
  ...common,
  order_direction: 'ascendente',
  rounds: [
    {
      prompt_es: 'Ordena de menor a mayor',
      items_es: ['3', '1', '2'],
      correct_order: [1, 2, 0],
      explanation_es: '1, 2 y luego 3.',
    },
  ],
} satisfies GameConfig;

export const classifyConfig = {
  type: 'classify',
  ...common,
  categories_es: ['Pares', 'Impares'],
  items: [
    { label_es: '2', category_idx: 0, explanation_es: '2 es par.' },
    { label_es: '3', category_idx: 1, explanation_es: '3 es impar.' },
    { label_es: '8', category_idx: 0, explanation_es: '8 es par.', degrees: 0 },
  ],
} satisfies GameConfig;

export const matchConfig = {
  type: 'match',
  ...common,
  pairs: [
    { left_es: 'Perro', right_es: 'Ladra', explanation_es: 'El perro ladra.' },
    { left_es: 'Gato', right_es: 'Maúlla', explanation_es: 'El gato maúlla.' },
    { left_es: 'Vaca', right_es: 'Muge', explanation_es: 'La vaca muge.' },
    { left_es: 'Pato', right_es: 'Grazna', explanation_es: 'El pato grazna.' },
    { left_es: 'Oveja', right_es: 'Bala', explanation_es: 'La oveja bala.' },
    { left_es: 'León', right_es: 'Ruge', explanation_es: 'El león ruge.' },
  ],
} satisfies GameConfig;
