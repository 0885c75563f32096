// @ts-check
// Which page origins may call a stand-in from a browser: the app's own origin, pages served from the
// loopback interface (the web UI's development server) and any extra origins named in
// KORVIK_STANDIN_ALLOWED_ORIGINS; tests may open it to every origin.
import { APP_ORIGIN } from '../config.js';

const LOOPBACK_ORIGIN = /^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$/;
const ALLOWED_REQUEST_HEADERS = ['authorization', 'content-type', 'x-correlation-id', 'x-korvik-client'];

/** @param {{ anyOrigin?: boolean, extraOrigins?: string[] }} [options] */
export function createCorsPolicy({ anyOrigin = false, extraOrigins = [] } = {}) {
  const listed = new Set([APP_ORIGIN, ...extraOrigins]);
  const isAllowed = (origin) => anyOrigin || listed.has(origin) || LOOPBACK_ORIGIN.test(origin);

  return {
    isAllowed,
    /** Headers for an actual request from `origin` (none when the request carries no Origin). */
    headersFor(origin) {
      if (!origin || !isAllowed(origin)) return {};
      return {
        'Access-Control-Allow-Origin': origin,
        'Access-Control-Expose-Headers': 'X-Correlation-ID',
        Vary: 'Origin',
      };
    },
    /** Answers a preflight; returns false when the origin or one of the requested headers is refused. */
    preflight(req, res) {
      const origin = req.headers.origin;
      const requested = String(req.headers['access-control-request-headers'] ?? '')
        .split(',')
        .map((h) => h.trim().toLowerCase())
        .filter(Boolean);
      const headersOk = anyOrigin || requested.every((h) => ALLOWED_REQUEST_HEADERS.includes(h));
      if (!origin || !isAllowed(origin) || !headersOk) {
        res.writeHead(403, { Vary: 'Origin', 'Content-Length': 0 });
        res.end();
        return false;
      }
      res.writeHead(204, {
        'Access-Control-Allow-Origin': origin,
        'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
        'Access-Control-Allow-Headers': requested.length ? requested.join(', ') : ALLOWED_REQUEST_HEADERS.join(', '),
        'Access-Control-Max-Age': '600',
        Vary: 'Origin',
        'Content-Length': 0,
      });
      res.end();
      return true;
    },
  };
}

export function corsPolicyFromEnv(env = process.env, { anyOrigin = false } = {}) {
  const extraOrigins = String(env.KORVIK_STANDIN_ALLOWED_ORIGINS ?? '')
    .split(',')
    .map((o) => o.trim())
    .filter(Boolean);
  const any = anyOrigin || ['1', 'true'].includes(String(env.KORVIK_STANDIN_CORS_ANY ?? '').toLowerCase());
  return createCorsPolicy({ anyOrigin: any, extraOrigins });
}
