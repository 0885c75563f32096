// @ts-check
// Validation of an authorization request. As OAuth 2.0 prescribes, a request whose client or
// redirect address cannot be trusted gets an error page and is never redirected; every other fault is
// reported to the redirect address with an "error" parameter.
import { isValidChallenge } from './pkce.js';

const ALLOWED_SCOPES = new Set(['openid', 'email', 'profile']);
const PROMPTS = new Set(['none', 'consent', 'select_account']);
const ACCESS_TYPES = new Set(['online', 'offline']);

/** Only http://127.0.0.1:<port>[/path] is accepted: the app's loopback receiver. */
export function checkLoopbackRedirect(value) {
  if (typeof value !== 'string' || value === '') return 'Falta redirect_uri.';
  let url;
  try {
    url = new URL(value);
  } catch {
    return 'redirect_uri no es una URL válida.';
  }
  if (url.protocol !== 'http:' || url.hostname !== '127.0.0.1') {
    return 'redirect_uri debe ser una dirección loopback http://127.0.0.1:<puerto>.';
  }
  if (url.port === '' || url.username !== '' || url.password !== '' || url.hash !== '' || value.includes('#')) {
    return 'redirect_uri debe indicar el puerto y no llevar usuario ni fragmento.';
  }
  return null;
}

const single = (params, name) => {
  const all = params.getAll(name);
  if (all.length > 1) return { duplicate: true };
  return { value: all[0] };
};

/**
 * Answers { ok: true, request } or { ok: false, redirect: boolean, error, description, request? }.
 * `params` is a URLSearchParams of the authorization URL.
 * @param {URLSearchParams} params
 * @param {{ clientId: string }} options
 * @returns {{ ok: boolean, redirect?: boolean, error?: string, description?: string, request?: any }}
 */
export function validateAuthorizationRequest(params, { clientId }) {
  for (const name of [
    'client_id',
    'redirect_uri',
    'response_type',
    'scope',
    'code_challenge',
    'code_challenge_method',
    'state',
    'nonce',
  ]) {
    if (single(params, name).duplicate) {
      return {
        ok: false,
        redirect: false,
        error: 'invalid_request',
        description: `El parámetro ${name} está repetido.`,
      };
    }
  }
  const client = params.get('client_id');
  if (!client) return { ok: false, redirect: false, error: 'invalid_request', description: 'Falta client_id.' };
  if (client !== clientId)
    return { ok: false, redirect: false, error: 'invalid_client', description: 'El cliente OAuth no existe.' };
  const redirectUri = params.get('redirect_uri');
  const redirectProblem = checkLoopbackRedirect(redirectUri);
  if (redirectProblem)
    return { ok: false, redirect: false, error: 'redirect_uri_mismatch', description: redirectProblem };

  const state = params.get('state');
  const base = { redirectUri, state };
  const fail = (error, description) => ({ ok: false, redirect: true, error, description, request: base });

  if (params.get('response_type') !== 'code') {
    return fail('unsupported_response_type', 'response_type debe ser "code".');
  }
  const scopes = String(params.get('scope') ?? '')
    .split(' ')
    .filter(Boolean);
  if (!scopes.includes('openid') || scopes.some((s) => !ALLOWED_SCOPES.has(s))) {
    return fail('invalid_scope', 'scope debe incluir "openid" y solo puede pedir openid, email y profile.');
  }
  if (!state) return fail('invalid_request', 'Falta state.');
  const challenge = params.get('code_challenge');
  if (!challenge) return fail('invalid_request', 'Falta code_challenge (PKCE es obligatorio).');
  if (params.get('code_challenge_method') !== 'S256') {
    return fail('invalid_request', 'code_challenge_method debe ser "S256".');
  }
  if (!isValidChallenge(challenge)) return fail('invalid_request', 'code_challenge no es un SHA-256 en Base64url.');
  const prompt = params.get('prompt');
  if (prompt !== null && !prompt.split(' ').every((p) => PROMPTS.has(p)))
    return fail('invalid_request', 'prompt no es válido.');
  const accessType = params.get('access_type');
  if (accessType !== null && !ACCESS_TYPES.has(accessType)) return fail('invalid_request', 'access_type no es válido.');

  return {
    ok: true,
    request: {
      clientId: client,
      redirectUri,
      state,
      scope: scopes.join(' '),
      codeChallenge: challenge,
      nonce: params.get('nonce') ?? undefined,
    },
  };
}

/** The redirect address with code/state or error/state appended to its query. */
export function redirectWith(redirectUri, values) {
  const url = new URL(redirectUri);
  for (const [key, value] of Object.entries(values)) {
    if (value !== undefined && value !== null) url.searchParams.append(key, value);
  }
  return url.toString();
}
