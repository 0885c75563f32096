// @ts-check
// Declarative game configurations, one per game type, all valid for the web UI's game engine.
const common = (type, instructions) => ({
  type,
  instructions_es: instructions,
  max_attempts_per_round: 2,
  feedback_correct_es: '¡Excelente! Lo hiciste muy bien.',
  feedback_retry_es: 'Casi. Míralo otra vez con calma.',
  hint_es: 'Cuenta despacio, una por una.',
});

export const GAME_CONFIGS = {
  'drag-drop': {
    ...common('drag-drop', 'Toca las porciones para sombrearlas.'),
    rounds: [
      {
        prompt_es: 'Sombrea 1/2 de la pizza',
        whole_parts: 2,
        target_shaded: 1,
        explanation_es: 'La mitad es una de dos partes iguales.',
      },
      {
        prompt_es: 'Sombrea 3/4 de la pizza',
        whole_parts: 4,
        target_shaded: 3,
        explanation_es: 'Tres cuartos son tres de cuatro partes iguales.',
      },
    ],
  },
  selection: {
    ...common('selection', 'Elige la respuesta correcta.'),
    rounds: [
      {
        prompt_es: '¿Cuál fracción es una mitad?',
        options_es: ['1/3', '1/2', '1/4'],
        answer_idx: 1,
        explanation_es: 'Una mitad se escribe 1/2.',
      },
      {
        prompt_es: '¿Cuántos cuartos forman un entero?',
        options_es: ['2', '3', '4'],
        answer_idx: 2,
        explanation_es: 'Cuatro cuartos forman un entero.',
      },
    ],
  },
  classify: {
    ...common('classify', 'Pon cada animal en su casa.'),
    categories_es: ['Vive en el agua', 'Vive en la tierra'],
    items: [
      { label_es: 'Pez', category_idx: 0, explanation_es: 'El pez respira bajo el agua.' },
      { label_es: 'Perro', category_idx: 1, explanation_es: 'El perro vive en la tierra.' },
      { label_es: 'Delfín', category_idx: 0, explanation_es: 'El delfín vive en el mar.' },
      { label_es: 'Gato', category_idx: 1, explanation_es: 'El gato vive en la tierra.', degrees: 0 },
    ],
  },
  order: {
    ...common('order', 'Ordena los pasos con las flechas.'),
    order_direction: 'ascendente',
    rounds: [
      {
        prompt_es: 'Ordena de menor a mayor',
        items_es: ['1/2', '1/4', '1/1'],
        correct_order: [1, 0, 2],
        explanation_es: 'Un cuarto es menos que una mitad, y una mitad es menos que un entero.',
      },
    ],
  },
  match: {
    ...common('match', 'Une cada fracción con su nombre.'),
    pairs: [
      { left_es: '1/2', right_es: 'Un medio', explanation_es: '1/2 se lee un medio.' },
      { left_es: '1/3', right_es: 'Un tercio', explanation_es: '1/3 se lee un tercio.' },
      { left_es: '1/4', right_es: 'Un cuarto', explanation_es: '1/4 se lee un cuarto.' },
    ],
  },
};

export const GAME_TYPES = Object.keys(GAME_CONFIGS);
