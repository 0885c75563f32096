// @ts-check
// Unsigned JSON Web Tokens ("alg": "none"), the format the Firebase Auth emulator issues and accepts.
const b64 = (value) => Buffer.from(JSON.stringify(value), 'utf8').toString('base64url');

export function encodeUnsigned(payload) {
  return `${b64({ alg: 'none', typ: 'JWT' })}.${b64(payload)}.`;
}

/** Splits and parses a token; answers { header, payload, signature } or { error } (never throws). */
export function decodeJwt(token) {
  if (typeof token !== 'string') return { error: 'token_not_string' };
  const parts = token.split('.');
  if (parts.length !== 3) return { error: 'token_malformed' };
  try {
    const header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
    const payload = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    if (!header || typeof header !== 'object' || !payload || typeof payload !== 'object' || Array.isArray(payload)) {
      return { error: 'token_malformed' };
    }
    return { header, payload, signature: parts[2] };
  } catch {
    return { error: 'token_malformed' };
  }
}
