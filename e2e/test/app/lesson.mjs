export function lessonTests(t) { return t.test('lesson', { todo: 'pendiente' }, () => {}); }
