// @ts-check
// Local stand-in for Google's OAuth 2.0 endpoints for installed applications: the authorization page
// (account choice, then a redirect to the app's loopback receiver) and the token endpoint (code +
// PKCE verifier + client credentials in, an ID token out).
import { createServer } from 'node:http';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { systemClock } from '../clock.js';
import { silentLogger } from '../log.js';
import { createCorsPolicy } from '../http/cors.js';
import { listen, closeServer } from '../http/listen.js';
import { HttpError, readBody, readJson, sendError, sendHtml, sendJson } from '../http/respond.js';
import { SAMPLE_PARENT_ACCOUNTS, resolveAutoApprove } from './accounts.js';
import { redirectWith, validateAuthorizationRequest } from './authorize.js';
import { createCodeStore } from './codes.js';
import { makeGoogleIdToken } from './id-token.js';
import { accountChoicePage, errorPage } from './pages.js';
import { verifierMatches } from './pkce.js';

const AUTH_PATH = '/o/oauth2/v2/auth';
const PENDING_TTL_MS = 10 * 60 * 1000;

const sameSecret = (given, expected) => {
  const a = Buffer.from(String(given));
  const b = Buffer.from(String(expected));
  return a.length === b.length && timingSafeEqual(a, b);
};

const tokenError = (error, description) => Object.assign(new HttpError(400, error, description), { oauth: true });

/**
 * @param {{ clientId: string, clientSecret: string, port?: number, clock?: { now(): number },
 *   cors?: ReturnType<typeof createCorsPolicy>, autoApprove?: import('./accounts.js').AutoApprove | null,
 *   logger?: import('../log.js').Logger }} options
 */
export function createGoogleStandin({
  clientId,
  clientSecret,
  port = 0,
  clock = systemClock,
  cors = createCorsPolicy(),
  autoApprove = null,
  logger = silentLogger,
}) {
  const codes = createCodeStore({ clock });
  const pending = new Map(); // request id -> { request, expiresAt }
  let autoApproveSetting = autoApprove;

  const redirect = (res, location) => {
    res.writeHead(302, { Location: location, 'Cache-Control': 'no-store', 'Content-Length': 0 });
    res.end();
  };

  const approve = (res, request, account) => {
    const code = codes.issue({
      clientId: request.clientId,
      redirectUri: request.redirectUri,
      codeChallenge: request.codeChallenge,
      nonce: request.nonce,
      scope: request.scope,
      account,
    });
    logger.info('Cuenta elegida; redirigiendo al receptor loopback', { email: account.email });
    redirect(res, redirectWith(request.redirectUri, { code, state: request.state }));
  };

  const deny = (res, request) => {
    logger.info('El usuario canceló el inicio de sesión');
    redirect(res, redirectWith(request.redirectUri, { error: 'access_denied', state: request.state }));
  };

  function authorize(req, res, url) {
    const result = validateAuthorizationRequest(url.searchParams, { clientId });
    if (!result.ok) {
      logger.warn('Petición de autorización rechazada', { error: result.error, detail: result.description });
      if (!result.redirect) return sendHtml(res, 400, errorPage(result));
      return redirect(
        res,
        redirectWith(result.request.redirectUri, {
          error: result.error,
          error_description: result.description,
          state: result.request.state,
        }),
      );
    }
    const auto = resolveAutoApprove(url.searchParams.get('korvik_auto_approve')) ?? autoApproveSetting;
    if (auto?.deny) return deny(res, result.request);
    if (auto?.account) return approve(res, result.request, auto.account);

    const requestId = randomBytes(16).toString('base64url');
    pending.set(requestId, { request: result.request, expiresAt: clock.now() + PENDING_TTL_MS });
    return sendHtml(res, 200, accountChoicePage({ requestId, accounts: SAMPLE_PARENT_ACCOUNTS }));
  }

  async function decide(req, res) {
    const form = new URLSearchParams((await readBody(req, 16 * 1024)).toString('utf8'));
    const entry = pending.get(form.get('request_id') ?? '');
    pending.delete(form.get('request_id') ?? '');
    if (!entry || entry.expiresAt <= clock.now()) {
      return sendHtml(
        res,
        400,
        errorPage({
          error: 'invalid_request',
          description: 'La solicitud de inicio de sesión ya no es válida. Vuelve a intentarlo desde la app.',
        }),
      );
    }
    if (form.get('decision') === 'deny') return deny(res, entry.request);
    const account = SAMPLE_PARENT_ACCOUNTS[Number(form.get('account'))];
    if (!account)
      return sendHtml(res, 400, errorPage({ error: 'invalid_request', description: 'Cuenta desconocida.' }));
    return approve(res, entry.request, account);
  }

  async function token(req, res, corsHeaders) {
    const type = String(req.headers['content-type'] ?? '')
      .split(';')[0]
      .trim()
      .toLowerCase();
    if (type !== 'application/x-www-form-urlencoded') {
      throw tokenError('invalid_request', 'El cuerpo debe ser application/x-www-form-urlencoded.');
    }
    const form = new URLSearchParams((await readBody(req, 16 * 1024)).toString('utf8'));
    if (form.get('grant_type') !== 'authorization_code') {
      throw tokenError('unsupported_grant_type', 'grant_type debe ser "authorization_code".');
    }
    for (const name of ['code', 'code_verifier', 'client_id', 'client_secret', 'redirect_uri']) {
      if (!form.get(name)) throw tokenError('invalid_request', `Falta ${name}.`);
    }
    if (form.get('client_id') !== clientId || !sameSecret(form.get('client_secret'), clientSecret)) {
      throw tokenError('invalid_client', 'Credenciales del cliente OAuth inválidas.');
    }
    const grant = codes.consume(form.get('code'));
    if (!grant) throw tokenError('invalid_grant', 'El código no existe, ya se usó o expiró.');
    if (grant.clientId !== form.get('client_id'))
      throw tokenError('invalid_grant', 'El código pertenece a otro cliente.');
    if (grant.redirectUri !== form.get('redirect_uri'))
      throw tokenError('invalid_grant', 'redirect_uri no coincide con el de la autorización.');
    if (!verifierMatches(form.get('code_verifier'), grant.codeChallenge)) {
      throw tokenError('invalid_grant', 'code_verifier no corresponde al code_challenge.');
    }
    logger.info('Código canjeado por un id_token', { email: grant.account.email });
    sendJson(
      res,
      200,
      {
        access_token: `ya29.korvik-local-${randomBytes(18).toString('base64url')}`,
        expires_in: 3599,
        scope: grant.scope,
        token_type: 'Bearer',
        id_token: makeGoogleIdToken(grant.account, { clientId, nonce: grant.nonce, nowMs: clock.now() }),
      },
      corsHeaders,
    );
  }

  async function control(req, res, url) {
    if (req.method === 'GET' && url.pathname === '/__control/state') {
      return sendJson(res, 200, {
        pending_requests: pending.size,
        live_codes: codes.size,
        auto_approve: autoApproveSetting,
      });
    }
    if (req.method === 'POST' && url.pathname === '/__control/auto-approve') {
      const body = await readJson(req);
      autoApproveSetting = resolveAutoApprove(body.mode);
      return sendJson(res, 200, { auto_approve: autoApproveSetting });
    }
    if (req.method === 'POST' && url.pathname === '/__control/reset') {
      codes.clear();
      pending.clear();
      autoApproveSetting = autoApprove;
      return sendJson(res, 200, { ok: true });
    }
    throw new HttpError(404, 'not_found', 'Ruta de control desconocida.');
  }

  async function handle(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const origin = req.headers.origin;
    const corsHeaders = cors.headersFor(origin);
    try {
      if (url.pathname.startsWith('/__control/')) {
        if (origin) throw new HttpError(403, 'forbidden', 'La API de control no acepta peticiones de páginas web.');
        return await control(req, res, url);
      }
      if (req.method === 'OPTIONS' && url.pathname === '/token') return cors.preflight(req, res);
      if (origin && !cors.isAllowed(origin) && url.pathname === '/token') {
        throw new HttpError(403, 'origin_not_allowed', 'Origen no permitido.');
      }
      if (req.method === 'GET' && url.pathname === AUTH_PATH) return authorize(req, res, url);
      if (req.method === 'POST' && url.pathname === `${AUTH_PATH}/decision`) return await decide(req, res);
      if (url.pathname === '/token') {
        if (req.method !== 'POST') throw new HttpError(405, 'method_not_allowed', 'Usa POST.');
        return await token(req, res, corsHeaders);
      }
      throw new HttpError(404, 'not_found', 'Ruta desconocida.');
    } catch (err) {
      if (res.headersSent) return res.destroy();
      if (err.oauth) {
        logger.warn('Canje de código rechazado', { error: err.code, detail: err.message });
        return sendJson(res, 400, { error: err.code, error_description: err.message }, corsHeaders);
      }
      if (!(err instanceof HttpError)) logger.error('Error inesperado', { error: String(err?.stack ?? err) });
      return sendError(
        res,
        err instanceof HttpError ? err : new HttpError(500, 'internal', 'Error interno.'),
        corsHeaders,
      );
    }
  }

  const server = createServer((req, res) => {
    handle(req, res);
  });
  let boundPort = null;

  return {
    async start() {
      boundPort = await listen(server, port);
      logger.info(`Inicio de sesión de Google escuchando en http://127.0.0.1:${boundPort}`);
      return this;
    },
    stop: () => closeServer(server),
    get port() {
      return boundPort;
    },
    get url() {
      return `http://127.0.0.1:${boundPort}`;
    },
    codes,
  };
}
