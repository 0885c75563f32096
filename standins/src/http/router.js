// @ts-check
// Matches "METHOD /path/:param" routes; path parameters are percent-decoded segment by segment, so an
// id holding an encoded slash or space stays one parameter.
import { HttpError } from './respond.js';

export function createRouter() {
  const routes = [];
  return {
    add(method, pattern, name, handler) {
      routes.push({ method, segments: pattern.split('/').filter(Boolean), name, handler });
      return this;
    },
    /** Answers { route, params } for the first match, { allowed } when only the method differs, or null. */
    match(method, pathname) {
      const raw = pathname.split('/').filter(Boolean);
      let decoded;
      try {
        decoded = raw.map((s) => decodeURIComponent(s));
      } catch {
        throw new HttpError(400, 'invalid_path', 'La ruta tiene una codificación inválida.');
      }
      const allowed = [];
      for (const route of routes) {
        if (route.segments.length !== decoded.length) continue;
        const params = {};
        const ok = route.segments.every((seg, i) => {
          if (seg.startsWith(':')) {
            params[seg.slice(1)] = decoded[i];
            return decoded[i] !== '';
          }
          return seg === raw[i];
        });
        if (!ok) continue;
        if (route.method === method) return { route, params };
        allowed.push(route.method);
      }
      return allowed.length ? { allowed } : null;
    },
  };
}
