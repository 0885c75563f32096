// @ts-check
// The tutoring service's REST endpoints. Every route has a name, used by the forced-status switches
// and in the logs; all but the handoff exchange need a Firebase ID token.
import { HttpError, readJson, sendJson } from '../http/respond.js';

const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const todayUtc = (ms) => new Date(ms).toISOString().slice(0, 10);

const notFound = (what) => new HttpError(404, 'not_found', `No existe ${what}.`);

function requireChild(store, claims, childId) {
  const child = store.childOf(claims, childId);
  if (!child) throw notFound('ese hijo en tu familia');
  return child;
}

function textField(body, name) {
  const value = body[name];
  if (typeof value !== 'string' || value.trim() === '' || value.length > 200) {
    throw new HttpError(400, 'invalid_body', `El campo ${name} debe ser un texto no vacío.`);
  }
  return value;
}

function scheduledFor(body, nowMs) {
  if (body.scheduled_for === undefined || body.scheduled_for === null) return todayUtc(nowMs);
  const value = body.scheduled_for;
  if (
    typeof value !== 'string' ||
    !DATE_ONLY.test(value) ||
    Number.isNaN(Date.parse(`${value}T00:00:00Z`)) ||
    new Date(`${value}T00:00:00Z`).toISOString().slice(0, 10) !== value
  ) {
    throw new HttpError(400, 'invalid_body', 'scheduled_for debe ser una fecha AAAA-MM-DD.');
  }
  return value;
}

/** Registers the routes on `router`; handlers get { req, res, params, url, claims, headers }. */
export function registerRestRoutes(router, { store, clock }) {
  router.add('POST', '/api/v1/users/me', 'users_me', async ({ req, res, claims, headers }) => {
    await readJson(req, 64 * 1024);
    const { user, created } = store.provision(claims);
    sendJson(res, created ? 201 : 200, { ...user, created }, headers);
  });

  router.add('GET', '/api/v1/parents/me/children', 'children', ({ res, claims, headers }) => {
    sendJson(res, 200, { children: store.familyOf(claims).children }, headers);
  });

  router.add('GET', '/api/v1/sessions', 'sessions', ({ res, url, claims, headers }) => {
    const childId = url.searchParams.get('child_id');
    if (!childId) throw new HttpError(400, 'invalid_query', 'Falta child_id.');
    requireChild(store, claims, childId);
    const sessions = store
      .familyOf(claims)
      .sessions.filter((s) => s.child_id === childId)
      .sort((a, b) => b.started_at.localeCompare(a.started_at));
    sendJson(res, 200, sessions, headers);
  });

  router.add('GET', '/api/v1/sessions/:sessionId/analysis', 'analysis', ({ res, params, claims, headers }) => {
    const family = store.familyOf(claims);
    if (!family.sessions.some((s) => s.id === params.sessionId)) throw notFound('esa sesión');
    const found = family.analyses.find((a) => a.session_id === params.sessionId);
    if (!found) throw new HttpError(404, 'analysis_not_ready', 'El análisis de esta sesión aún no está listo.');
    sendJson(res, 200, found, headers);
  });

  // Registered before the per-child routes so that "handoff" is never read as a child id.
  router.add('POST', '/api/v1/children/handoff/exchange', 'handoff_exchange', async ({ req, res, headers }) => {
    const body = await readJson(req, 16 * 1024);
    const result = store.exchangeHandoff(body?.code);
    if (result.error)
      throw new HttpError(400, result.error, 'El código de la sesión no es válido, ya se usó o expiró.');
    sendJson(res, 200, result.session, headers);
  });

  router.add('POST', '/api/v1/children/:childId/handoff', 'handoff', ({ res, params, claims, headers }) => {
    const child = requireChild(store, claims, params.childId);
    sendJson(res, 200, store.issueHandoff(claims.uid, child), headers);
  });

  router.add('GET', '/api/v1/parents/children/:childId/topics', 'topics', ({ res, params, claims, headers }) => {
    requireChild(store, claims, params.childId);
    sendJson(res, 200, { topics: store.familyOf(claims).topics.get(params.childId) ?? [] }, headers);
  });

  router.add('POST', '/api/v1/children/:childId/agenda', 'agenda', async ({ req, res, params, claims, headers }) => {
    const child = requireChild(store, claims, params.childId);
    const body = await readJson(req, 16 * 1024);
    if (!body || typeof body !== 'object' || Array.isArray(body))
      throw new HttpError(400, 'invalid_body', 'El cuerpo debe ser un objeto JSON.');
    const subject = textField(body, 'subject');
    const topic = textField(body, 'topic');
    const title = textField(body, 'title');
    const date = scheduledFor(body, clock.now());
    const family = store.familyOf(claims);
    const known = (family.topics.get(child.id) ?? []).find((t) => t.slug === topic && t.subject === subject);
    if (!known) throw new HttpError(400, 'unknown_topic', 'Ese tema no existe para el grado de este hijo.');
    if (!known.status.grounded)
      throw new HttpError(409, 'topic_not_ready', 'El material de ese tema aún no está listo.');
    const now = clock.now();
    const item = {
      id: `agenda-${child.id}-${now}`,
      child_id: child.id,
      subject,
      topic,
      title,
      status: 'pending',
      scheduled_for: date,
      lesson_cache_id: `lesson-cache-${child.id}-${topic}`,
      created_at: new Date(now).toISOString(),
    };
    family.agenda.set(child.id, item);
    sendJson(res, 201, item, headers);
  });

  router.add('GET', '/api/v1/children/:childId/agenda', 'agenda_get', ({ res, params, claims, headers }) => {
    requireChild(store, claims, params.childId);
    sendJson(res, 200, { agenda: store.familyOf(claims).agenda.get(params.childId) ?? null }, headers);
  });
}

export const PUBLIC_ROUTES = new Set(['handoff_exchange']);
