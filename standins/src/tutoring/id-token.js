// @ts-check
// Checks a Firebase ID token as the Auth emulator issues them: an unsigned JWT whose issuer and
// audience name the project, with a subject and an expiry in the future. The emulator does not sign
// its tokens, so the structure and claims are all there is to check.
import { decodeJwt } from '../jwt.js';

const CLOCK_SKEW_S = 300;

/** Answers { ok: true, claims: { uid, email, name, ... } } or { ok: false, reason }. */
export function verifyEmulatorIdToken(token, { projectId, nowMs }) {
  const decoded = decodeJwt(token);
  if (decoded.error) return { ok: false, reason: decoded.error };
  const { header, payload, signature } = decoded;
  if (header.alg !== 'none' || signature !== '') return { ok: false, reason: 'token_not_from_emulator' };
  const now = Math.floor(nowMs / 1000);
  if (payload.iss !== `https://securetoken.google.com/${projectId}`) return { ok: false, reason: 'wrong_issuer' };
  if (payload.aud !== projectId) return { ok: false, reason: 'wrong_audience' };
  if (typeof payload.sub !== 'string' || payload.sub === '' || payload.sub.length > 128)
    return { ok: false, reason: 'missing_subject' };
  if (typeof payload.exp !== 'number' || payload.exp <= now) return { ok: false, reason: 'token_expired' };
  if (typeof payload.iat !== 'number' || payload.iat > now + CLOCK_SKEW_S)
    return { ok: false, reason: 'issued_in_future' };
  return {
    ok: true,
    claims: {
      uid: payload.sub,
      email: typeof payload.email === 'string' ? payload.email : null,
      name: typeof payload.name === 'string' ? payload.name : null,
      provider: payload.firebase?.sign_in_provider ?? null,
    },
  };
}

/** The token of an "Authorization: Bearer <token>" header, or null. */
export function bearerToken(header) {
  const match = /^Bearer\s+(\S+)\s*$/i.exec(String(header ?? ''));
  return match ? match[1] : null;
}
