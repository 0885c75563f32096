// @ts-check
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { CLIENT_ID, CLIENT_SECRET, pkcePair, startGoogle } from './helpers.js';
import { decodeJwt } from '../src/jwt.js';

const REDIRECT = 'http://127.0.0.1:53123';

function authUrl(base, overrides = {}) {
  const { challenge } = pkcePair();
  const params = {
    client_id: CLIENT_ID,
    redirect_uri: REDIRECT,
    response_type: 'code',
    scope: 'openid email profile',
    code_challenge: challenge,
    code_challenge_method: 'S256',
    state: 'estado-123',
    nonce: 'nonce-abc',
    prompt: 'select_account',
    access_type: 'online',
    ...overrides,
  };
  const url = new URL('/o/oauth2/v2/auth', base);
  for (const [k, v] of Object.entries(params)) if (v !== undefined) url.searchParams.set(k, v);
  return url;
}

const get = (url) => fetch(url, { redirect: 'manual' });

/** Runs the authorization with auto-approve and answers the code plus what the token call needs. */
async function authorize(base, { account = '1', redirectUri = REDIRECT } = {}) {
  const { verifier, challenge } = pkcePair();
  const url = authUrl(base, { code_challenge: challenge, redirect_uri: redirectUri, korvik_auto_approve: account });
  const res = await get(url);
  assert.equal(res.status, 302);
  const location = new URL(String(res.headers.get('location')));
  return {
    code: location.searchParams.get('code'),
    state: location.searchParams.get('state'),
    verifier,
    redirectUri,
    location,
  };
}

/**
 * @param {string} base
 * @param {Record<string, string>} fields
 * @param {{ contentType?: string, origin?: string }} [options]
 */
function tokenRequest(base, fields, { contentType = 'application/x-www-form-urlencoded', origin } = {}) {
  return fetch(`${base}/token`, {
    method: 'POST',
    headers: { 'Content-Type': contentType, ...(origin ? { Origin: origin } : {}) },
    body: new URLSearchParams(fields).toString(),
  });
}

const tokenFields = (grant, overrides = {}) => ({
  grant_type: 'authorization_code',
  code: grant.code,
  code_verifier: grant.verifier,
  client_id: CLIENT_ID,
  client_secret: CLIENT_SECRET,
  redirect_uri: grant.redirectUri,
  ...overrides,
});

describe('Google sign-in stand-in', () => {
  let google;
  before(async () => {
    google = await startGoogle();
  });
  after(() => google.stop());

  test('refuses untrustworthy clients and redirect addresses with an error page, never a redirect', async () => {
    const cases = [
      [{ client_id: undefined }, 'invalid_request'],
      [{ client_id: 'otro.apps.googleusercontent.com' }, 'invalid_client'],
      [{ redirect_uri: undefined }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'http://localhost:5000' }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'http://192.168.1.20:5000' }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'https://127.0.0.1:5000' }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'http://127.0.0.1' }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'http://user@127.0.0.1:5000' }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'http://127.0.0.1:5000/#x' }, 'redirect_uri_mismatch'],
      [{ redirect_uri: 'no es url' }, 'redirect_uri_mismatch'],
    ];
    for (const [overrides, error] of cases) {
      const res = await get(authUrl(google.url, overrides));
      assert.equal(res.status, 400, JSON.stringify(overrides));
      assert.equal(res.headers.get('location'), null);
      assert.match(await res.text(), new RegExp(`data-error="${error}"`), JSON.stringify(overrides));
    }
  });

  test('reports other faults to the loopback address with error and state', async () => {
    /** @type {[Record<string, any>, string][]} */
    const cases = [
      [{ response_type: 'token' }, 'unsupported_response_type'],
      [{ scope: 'email profile' }, 'invalid_scope'],
      [{ scope: 'openid drive' }, 'invalid_scope'],
      [{ state: undefined }, 'invalid_request'],
      [{ code_challenge: undefined }, 'invalid_request'],
      [{ code_challenge_method: 'plain' }, 'invalid_request'],
      [{ code_challenge_method: undefined }, 'invalid_request'],
      [{ code_challenge: 'corto' }, 'invalid_request'],
      [{ prompt: 'nunca' }, 'invalid_request'],
      [{ access_type: 'siempre' }, 'invalid_request'],
    ];
    for (const [overrides, error] of cases) {
      const res = await get(authUrl(google.url, overrides));
      assert.equal(res.status, 302, JSON.stringify(overrides));
      const location = new URL(String(res.headers.get('location')));
      assert.equal(location.origin, REDIRECT);
      assert.equal(location.searchParams.get('error'), error, JSON.stringify(overrides));
      assert.equal(location.searchParams.get('code'), null);
      if (overrides.state === undefined && 'state' in overrides) assert.equal(location.searchParams.get('state'), null);
      else assert.equal(location.searchParams.get('state'), 'estado-123');
    }
  });

  test('shows a Spanish account choice and redirects with code and state, or access_denied', async () => {
    const page = await get(authUrl(google.url));
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.match(html, /Elige una cuenta/);
    assert.match(html, /laura\.gomez@example\.com/);
    assert.match(html, /andres\.rojas@example\.com/);
    assert.match(html, /<html lang="es">/);
    const requestId = /name="request_id" value="([^"]+)"/.exec(html)?.[1];

    const decide = (fields) =>
      fetch(`${google.url}/o/oauth2/v2/auth/decision`, {
        method: 'POST',
        redirect: 'manual',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams(fields).toString(),
      });
    const chosen = await decide({ request_id: requestId, account: '1' });
    assert.equal(chosen.status, 302);
    const location = new URL(String(chosen.headers.get('location')));
    assert.match(String(location.searchParams.get('code')), /^4\/0A/);
    assert.equal(location.searchParams.get('state'), 'estado-123');
    // The code holds a slash, so the loopback receiver gets it percent-encoded.
    assert.match(String(chosen.headers.get('location')), /code=4%2F0A/);

    // The pending request is single use.
    assert.equal((await decide({ request_id: requestId, account: '0' })).status, 400);

    const html2 = await (await get(authUrl(google.url))).text();
    const requestId2 = /name="request_id" value="([^"]+)"/.exec(html2)?.[1];
    const denied = await decide({ request_id: requestId2, decision: 'deny' });
    const deniedAt = new URL(String(denied.headers.get('location')));
    assert.equal(deniedAt.searchParams.get('error'), 'access_denied');
    assert.equal(deniedAt.searchParams.get('state'), 'estado-123');
  });

  test('auto-approve by query parameter and by switch picks the account or denies', async () => {
    const byEmail = await authorize(google.url, { account: 'andres.rojas@example.com' });
    assert.ok(byEmail.code);
    const denied = await get(authUrl(google.url, { korvik_auto_approve: 'deny' }));
    assert.equal(new URL(String(denied.headers.get('location'))).searchParams.get('error'), 'access_denied');

    const set = await fetch(`${google.url}/__control/auto-approve`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ mode: 'laura.gomez@example.com' }),
    });
    assert.equal(set.status, 200);
    const auto = await get(authUrl(google.url));
    assert.equal(auto.status, 302);
    await fetch(`${google.url}/__control/reset`, { method: 'POST' });
    assert.equal((await get(authUrl(google.url))).status, 200);
  });

  test('exchanges a code once for an unsigned Google ID token of the chosen account', async () => {
    const grant = await authorize(google.url, { account: 'andres.rojas@example.com' });
    const res = await tokenRequest(google.url, tokenFields(grant));
    assert.equal(res.status, 200);
    const body = await res.json();
    const { header, payload, signature } = decodeJwt(body.id_token);
    assert.equal(header.alg, 'none');
    assert.equal(signature, '');
    assert.equal(payload.iss, 'https://accounts.google.com');
    assert.equal(payload.aud, CLIENT_ID);
    assert.equal(payload.email, 'andres.rojas@example.com');
    assert.equal(payload.email_verified, true);
    assert.equal(payload.name, 'Andrés Rojas');
    assert.equal(payload.nonce, 'nonce-abc');
    assert.ok(payload.exp > payload.iat);

    const again = await tokenRequest(google.url, tokenFields(grant));
    assert.equal(again.status, 400);
    assert.equal((await again.json()).error, 'invalid_grant');
  });

  test('token endpoint errors answer 400 with an OAuth error', async () => {
    /** @type {[(grant: any) => Record<string, string>, string][]} */
    const cases = [
      [(g) => tokenFields(g, { grant_type: 'refresh_token' }), 'unsupported_grant_type'],
      [(g) => tokenFields(g, { code: '' }), 'invalid_request'],
      [(g) => tokenFields(g, { code_verifier: '' }), 'invalid_request'],
      [(g) => tokenFields(g, { client_secret: 'otro-secreto' }), 'invalid_client'],
      [(g) => tokenFields(g, { client_id: 'otro.apps.googleusercontent.com' }), 'invalid_client'],
      [(g) => tokenFields(g, { redirect_uri: 'http://127.0.0.1:1' }), 'invalid_grant'],
      [(g) => tokenFields(g, { code_verifier: pkcePair().verifier }), 'invalid_grant'],
      [(g) => tokenFields(g, { code_verifier: 'a'.repeat(42) }), 'invalid_grant'],
      [(g) => tokenFields(g, { code: '4/0Adesconocido' }), 'invalid_grant'],
    ];
    for (const [fields, error] of cases) {
      const grant = await authorize(google.url);
      const res = await tokenRequest(google.url, fields(grant));
      assert.equal(res.status, 400, error);
      const body = await res.json();
      assert.equal(body.error, error);
      assert.equal(typeof body.error_description, 'string');
    }
    const grant = await authorize(google.url);
    const json = await tokenRequest(google.url, tokenFields(grant), { contentType: 'application/json' });
    assert.equal(json.status, 400);
    assert.equal((await json.json()).error, 'invalid_request');
  });

  test('a failed redemption uses up the code, and codes expire after ten minutes', async () => {
    const grant = await authorize(google.url);
    await tokenRequest(google.url, tokenFields(grant, { code_verifier: pkcePair().verifier }));
    const retry = await tokenRequest(google.url, tokenFields(grant));
    assert.equal((await retry.json()).error, 'invalid_grant');

    const late = await authorize(google.url);
    google.clock.advance(10 * 60 * 1000 + 1);
    const expired = await tokenRequest(google.url, tokenFields(late));
    assert.equal((await expired.json()).error, 'invalid_grant');
  });

  test('the app page may call the token endpoint across origins; other origins may not', async () => {
    const grant = await authorize(google.url);
    const ok = await tokenRequest(google.url, tokenFields(grant), { origin: 'korvik://localhost' });
    assert.equal(ok.status, 200);
    assert.equal(ok.headers.get('access-control-allow-origin'), 'korvik://localhost');

    const preflight = await fetch(`${google.url}/token`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'korvik://localhost',
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'content-type',
      },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get('access-control-allow-origin'), 'korvik://localhost');

    const foreign = await tokenRequest(google.url, tokenFields(await authorize(google.url)), {
      origin: 'https://malo.example',
    });
    assert.equal(foreign.status, 403);
    assert.equal(foreign.headers.get('access-control-allow-origin'), null);
  });
});
