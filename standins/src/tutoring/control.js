// @ts-check
// The /__control API: switches and inspection for tests. Only plain HTTP clients may use it; any
// request that carries an Origin (a web page) is refused.
import { HttpError, readJson, sendJson } from '../http/respond.js';
import { closeReason, isSendableCloseCode } from '../close-codes.js';
import { ENDPOINT_NAMES } from './faults.js';
import { applyVoiceSettings, DEFAULT_VOICE_SETTINGS } from './voice/settings.js';

export function createControl({ store, faults, voiceSettings, voiceLink, recorder, realtime }) {
  const initialVoice = { ...voiceSettings };
  const bad = (message) => new HttpError(400, 'invalid_control', message);

  const routes = {
    'GET /__control/state': () => ({
      store: store.counts(),
      forced: faults.snapshot(),
      handoff_ttl_ms: store.settings.handoffTtlMs,
      voice: voiceSettings,
      open_voice_sessions: voiceLink.openSessions,
      voice_fault: voiceLink.pendingFault,
      endpoints: ENDPOINT_NAMES,
    }),
    'POST /__control/reset': () => {
      store.reset();
      faults.clear();
      recorder.clear();
      realtime.reset();
      voiceLink.fault(null);
      Object.assign(voiceSettings, initialVoice);
      return { ok: true };
    },
    'POST /__control/force': (body) => {
      const problem = faults.set(body.endpoint, body.status, body.count ?? null);
      if (problem) throw bad(problem);
      return { forced: faults.snapshot() };
    },
    'DELETE /__control/force': (body) => {
      faults.clear(body.endpoint);
      return { forced: faults.snapshot() };
    },
    'POST /__control/handoff': (body) => {
      if (!Number.isInteger(body.ttl_ms) || body.ttl_ms < 1) throw bad('ttl_ms debe ser un entero positivo.');
      store.settings.handoffTtlMs = body.ttl_ms;
      return { handoff_ttl_ms: body.ttl_ms };
    },
    'POST /__control/family': (body) => {
      if (typeof body.email !== 'string' || !['sample', 'empty'].includes(body.preset))
        throw bad('Se necesita email y preset "sample" o "empty".');
      store.setPreset(body.email, body.preset);
      return { ok: true };
    },
    'GET /__control/voice': () => ({
      settings: voiceSettings,
      defaults: DEFAULT_VOICE_SETTINGS,
      sessions: recorder.list(),
    }),
    'POST /__control/voice': (body) => {
      const problem = applyVoiceSettings(voiceSettings, body);
      if (problem) throw bad(problem);
      return { settings: voiceSettings };
    },
    'POST /__control/voice/send': (body) => {
      if (!body.message || typeof body.message !== 'object' || typeof body.message.type !== 'string')
        throw bad('message debe ser un objeto con type.');
      return { delivered: voiceLink.broadcast(body.message) };
    },
    'POST /__control/voice/fault': (body) => {
      const { mode = null } = body;
      const { audio_seconds: seconds, transcriptions: count } = body;
      if (seconds !== undefined && (!Number.isInteger(seconds) || seconds < 0 || seconds > 3600))
        throw bad('audio_seconds debe ser un entero de 0 a 3600.');
      if (count !== undefined && (!Number.isInteger(count) || count < 0 || count > 1_000_000))
        throw bad('transcriptions debe ser un entero de 0 a 1000000.');
      const result = voiceLink.fault(mode, body);
      if (result.error) throw bad(result.error);
      return { ...result, pending: voiceLink.pendingFault };
    },
    'POST /__control/voice/next': () => ({ delivered: voiceLink.next() }),
    'POST /__control/voice/close': (body) => {
      if (!isSendableCloseCode(body.code)) throw bad('code debe ser un código de cierre que un servidor pueda enviar.');
      return { closed: voiceLink.closeAll(body.code, closeReason(body.reason)) };
    },
    'GET /__control/realtime': () => realtime.inspect(),
    'POST /__control/realtime': (body) => {
      const result = realtime.command(body);
      if (result.error) throw bad(result.error);
      return result;
    },
  };

  return async function handleControl(req, res, url) {
    if (req.headers.origin)
      throw new HttpError(403, 'forbidden', 'La API de control no acepta peticiones de páginas web.');
    const route = routes[`${req.method} ${url.pathname}`];
    if (!route) throw new HttpError(404, 'not_found', 'Ruta de control desconocida.');
    if (
      req.method !== 'GET' &&
      !String(req.headers['content-type'] ?? '').startsWith('application/json') &&
      req.headers['content-length'] !== '0'
    ) {
      throw new HttpError(415, 'unsupported_media_type', 'La API de control recibe JSON.');
    }
    const body = req.method === 'GET' ? {} : await readJson(req);
    sendJson(res, 200, route(body && typeof body === 'object' ? body : {}));
  };
}
