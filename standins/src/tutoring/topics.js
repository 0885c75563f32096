// @ts-check
// The topic catalogue a child can study, by school year. Pre-school has no material ready yet, so its
// picker shows the "no topics ready" case; one topic lacks a Spanish name so its slug is shown.
const t = (subject, slug, es, grounded, order) => ({
  subject,
  slug,
  name: es === null ? {} : { es },
  status: { grounded },
  display_order: order,
});

const CATALOGUE = {
  0: [
    t('matematicas', 'contar-hasta-10', 'Contar hasta 10', false, 1),
    t('lenguaje', 'las-vocales', 'Las vocales', false, 2),
  ],
  1: [
    t('matematicas', 'sumas-hasta-20', 'Sumas hasta 20', true, 2),
    t('matematicas', 'contar-de-2-en-2', 'Contar de 2 en 2', false, 1),
    t('ciencias', 'los-sentidos', 'Los cinco sentidos', true, 3),
    t('lenguaje', 'silabas-directas', null, true, 4),
  ],
  3: [
    t('matematicas', 'fracciones-basicas', 'Fracciones básicas', true, 3),
    t('matematicas', 'tablas-de-multiplicar', 'Tablas de multiplicar', false, 1),
    t('ciencias', 'ciclo-del-agua', 'El ciclo del agua', true, 2),
    t('sociales', 'regiones-de-colombia', 'Regiones de Colombia', false, 4),
  ],
};

export function topicsForGrade(grade) {
  const list = CATALOGUE[grade] ?? CATALOGUE[3];
  return list.map((topic) => structuredClone(topic));
}
