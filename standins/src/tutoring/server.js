// @ts-check
// Local stand-in for the tutoring service: REST API, voice link and realtime endpoint on one port.
import { createServer } from 'node:http';
import { systemClock } from '../clock.js';
import { silentLogger } from '../log.js';
import { createCorsPolicy } from '../http/cors.js';
import { closeServer, listen } from '../http/listen.js';
import { HttpError, sendError, sendJson } from '../http/respond.js';
import { createRouter } from '../http/router.js';
import { createControl } from './control.js';
import { createFaults } from './faults.js';
import { bearerToken, verifyEmulatorIdToken } from './id-token.js';
import { createMedia } from './media.js';
import { PUBLIC_ROUTES, registerRestRoutes } from './rest.js';
import { createRealtimeEndpoint } from './realtime/endpoint.js';
import { createStore } from './store.js';
import { createVoiceLink } from './voice/link.js';
import { createVoiceRecorder } from './voice/recorder.js';
import { DEFAULT_VOICE_SETTINGS } from './voice/settings.js';
import { createSpeechSynth } from './voice/speech.js';

export function createTutoringStandin({
  port = 0,
  projectId = 'demo-korvik',
  clock = systemClock,
  cors = createCorsPolicy(),
  voiceSettings = { ...DEFAULT_VOICE_SETTINGS },
  logger = silentLogger,
  synthesize = createSpeechSynth({ logger }),
}) {
  const store = createStore({ clock });
  const faults = createFaults();
  const router = createRouter();
  registerRestRoutes(router, { store, clock });
  const verifyToken = (token) => verifyEmulatorIdToken(token, { projectId, nowMs: clock.now() });
  const recorder = createVoiceRecorder();
  const media = createMedia({ logger });
  let boundPort = null;
  const voiceLink = createVoiceLink({
    store,
    settings: voiceSettings,
    synthesize,
    recorder,
    // Lesson media and games under their own host name: the app's allowlist admits this host (every port), which
    // must not also admit the other stand-ins on 127.0.0.1.
    mediaBaseUrl: () => `http://localhost:${boundPort}`,
    cors,
    logger: logger.child?.('voz') ?? logger,
  });
  const realtime = createRealtimeEndpoint({ verifyToken, logger: logger.child?.('tiempo_real') ?? logger });
  const control = createControl({ store, faults, voiceSettings, voiceLink, recorder, realtime });

  async function handle(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const origin = req.headers.origin;
    const headers = cors.headersFor(origin);
    const correlationId = req.headers['x-correlation-id'];
    if (typeof correlationId === 'string' && /^[A-Za-z0-9-]{1,64}$/.test(correlationId))
      headers['X-Correlation-ID'] = correlationId;
    try {
      if (url.pathname.startsWith('/__control/')) return await control(req, res, url);
      if (req.method === 'OPTIONS') return cors.preflight(req, res);
      if (origin && !cors.isAllowed(origin)) throw new HttpError(403, 'origin_not_allowed', 'Origen no permitido.');
      if (req.method === 'GET' && url.pathname.startsWith('/media/')) {
        if (await media.serve(url.pathname.slice('/media/'.length), res, req)) return undefined;
        throw new HttpError(404, 'not_found', 'Recurso desconocido.');
      }
      const match = router.match(req.method, url.pathname);
      if (!match) throw new HttpError(404, 'not_found', 'Ruta desconocida.');
      if (match.allowed)
        throw new HttpError(405, 'method_not_allowed', `Métodos permitidos: ${match.allowed.join(', ')}`);
      const { route, params } = match;
      const forced = faults.take(route.name);
      if (forced !== null) {
        logger.info('Estado forzado', { endpoint: route.name, status: forced });
        const extra = forced === 429 ? { 'Retry-After': '5' } : {};
        return sendJson(res, forced, { error: 'forced_status', status: forced }, { ...headers, ...extra });
      }
      let claims = null;
      if (!PUBLIC_ROUTES.has(route.name)) {
        const token = bearerToken(req.headers.authorization);
        const verdict = token ? verifyToken(token) : { ok: false, reason: 'missing_bearer' };
        if (!verdict.ok) {
          return sendJson(
            res,
            401,
            { error: 'unauthorized', detail: verdict.reason },
            { ...headers, 'WWW-Authenticate': `Bearer error="invalid_token"` },
          );
        }
        claims = verdict.claims;
      }
      return await route.handler({ req, res, params, url, claims, headers });
    } catch (err) {
      if (res.headersSent) return res.destroy();
      if (!(err instanceof HttpError)) logger.error('Error inesperado', { error: String(err?.stack ?? err) });
      return sendError(res, err instanceof HttpError ? err : new HttpError(500, 'internal', 'Error interno.'), headers);
    }
  }

  const server = createServer((req, res) => {
    handle(req, res);
  });
  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => {});
    const { pathname } = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (pathname === '/api/v1/voice') return voiceLink.handleUpgrade(req, socket, head);
    if (pathname === '/v1/session/ws') return realtime.handleUpgrade(req, socket, head);
    return socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
  });

  return {
    async start() {
      boundPort = await listen(server, port);
      logger.info(`Servicio de tutoría escuchando en http://127.0.0.1:${boundPort}`);
      return this;
    },
    async stop() {
      voiceLink.shutdown();
      realtime.shutdown();
      await closeServer(server);
    },
    get port() {
      return boundPort;
    },
    get url() {
      return `http://127.0.0.1:${boundPort}`;
    },
    store,
    faults,
    recorder,
  };
}
