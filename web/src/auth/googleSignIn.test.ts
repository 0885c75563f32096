import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { FakeIdentity } from '../test/fakeIdentity';
import { buildAuthorizationUrl, signInWithGoogle, SIGN_IN_TIMEOUT_MS, type GoogleSignInSettings } from './googleSignIn';
import { setIdentityClient } from './identity';
import { makePkce, sha256Base64Url } from './pkce';

const SETTINGS: GoogleSignInSettings = {
  clientId: 'client-123.apps.googleusercontent.com',
  clientSecret: 'secret-xyz',
  authorizationEndpoint: 'https://accounts.test/o/oauth2/v2/auth',
  tokenEndpoint: 'https://oauth2.test/token',
};
const URL_SAFE = /^[A-Za-z0-9_-]+$/;

describe('PKCE values', () => {
  it('have the specified lengths and only URL-safe characters', async () => {
    for (let i = 0; i < 20; i++) {
      const p = await makePkce();
      expect([p.codeVerifier.length, p.codeChallenge.length, p.state.length, p.nonce.length]).toEqual([43, 43, 22, 22]);
      for (const v of Object.values(p)) expect(v).toMatch(URL_SAFE);
      expect(p.codeChallenge).toBe(await sha256Base64Url(p.codeVerifier));
    }
  });

  it('derive the challenge as SHA-256 of the verifier (RFC 7636 example)', async () => {
    expect(await sha256Base64Url('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
  });
});

describe('authorization URL', () => {
  it('lists the parameters in the fixed order, form-encoded', () => {
    const url = buildAuthorizationUrl(SETTINGS, 'http://127.0.0.1:5555', {
      codeVerifier: 'v',
      codeChallenge: 'chal',
      state: 'st',
      nonce: 'no',
    });
    expect(url.startsWith(`${SETTINGS.authorizationEndpoint}?`)).toBe(true);
    const params = [...new URL(url).searchParams.entries()];
    expect(params).toEqual([
      ['client_id', SETTINGS.clientId],
      ['redirect_uri', 'http://127.0.0.1:5555'],
      ['response_type', 'code'],
      ['scope', 'openid email profile'],
      ['code_challenge', 'chal'],
      ['code_challenge_method', 'S256'],
      ['state', 'st'],
      ['nonce', 'no'],
      ['prompt', 'select_account'],
      ['access_type', 'online'],
    ]);
    expect(url).toContain('redirect_uri=http%3A%2F%2F127.0.0.1%3A5555&');
    expect(url).toContain('scope=openid+email+profile');
  });
});

describe('Google sign-in attempt', () => {
  let host: FakeHost;
  let identity: FakeIdentity;
  let fetchMock: ReturnType<typeof vi.fn>;
  let opened: string[];

  /** The state the attempt sent, read from the URL opened in the browser. */
  const sentState = () => new URL(opened[0]!).searchParams.get('state');
  /** Yields to real I/O (the SHA-256 digest) without moving the faked clock. */
  const waitForOpen = async () => {
    const deadline = performance.now() + 5000;
    while (opened.length === 0 && performance.now() < deadline) await new Promise((r) => setImmediate(r));
    expect(opened).toHaveLength(1);
  };

  beforeEach(() => {
    opened = [];
    host = installFakeHost({
      oauth_start_loopback: () => 4321,
      'plugin:shell|open': (args) => {
        opened.push(String(args.path));
        return null;
      },
    });
    identity = new FakeIdentity();
    setIdentityClient(identity);
    fetchMock = vi.fn(async () => Response.json({ id_token: 'google-id-token' }));
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    setIdentityClient(null);
  });

  it('exchanges the code with PKCE and signs in to the identity service', async () => {
    const attempt = signInWithGoogle(SETTINGS);
    await waitForOpen();
    const authUrl = new URL(opened[0]!);
    expect(authUrl.searchParams.get('redirect_uri')).toBe('http://127.0.0.1:4321');
    host.emit('oauth://callback', { code: '4/0Ab', state: sentState() });
    await expect(attempt).resolves.toBe('id-token-1');

    const [url, init] = fetchMock.mock.calls[0]! as [string, RequestInit];
    expect(url).toBe(SETTINGS.tokenEndpoint);
    expect(init.method).toBe('POST');
    const headers = new Headers(init.headers);
    expect(headers.get('Content-Type')).toBe('application/x-www-form-urlencoded');
    expect(headers.has('X-Correlation-ID')).toBe(false);
    expect(headers.has('X-Korvik-Client')).toBe(false);
    const body = new URLSearchParams(String(init.body));
    expect([...body.keys()]).toEqual([
      'grant_type',
      'code',
      'code_verifier',
      'client_id',
      'client_secret',
      'redirect_uri',
    ]);
    expect(body.get('grant_type')).toBe('authorization_code');
    expect(body.get('code')).toBe('4/0Ab');
    expect(await sha256Base64Url(body.get('code_verifier')!)).toBe(authUrl.searchParams.get('code_challenge'));
    expect(body.get('client_secret')).toBe('secret-xyz');
    expect(body.get('redirect_uri')).toBe('http://127.0.0.1:4321');
    expect(identity.signInTokens).toEqual(['google-id-token']);
    expect(host.listenerCount('oauth://callback')).toBe(0);
  });

  it('fails with oauth_timeout when no callback comes within 180 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const attempt = signInWithGoogle(SETTINGS);
    const failed = expect(attempt).rejects.toThrow('oauth_timeout');
    await waitForOpen();
    await vi.advanceTimersByTimeAsync(SIGN_IN_TIMEOUT_MS - 1);
    expect(host.listenerCount('oauth://callback')).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await failed;
    expect(host.listenerCount('oauth://callback')).toBe(0);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ['right state, no code', (s: string | null) => ({ code: null, state: s }), 'oauth_denied'],
    ['right state, empty code', (s: string | null) => ({ code: '', state: s }), 'oauth_denied'],
    ['wrong state, no code', () => ({ code: null, state: 'forged' }), 'oauth_state_mismatch'],
    ['wrong state with a code', () => ({ code: 'c', state: 'forged' }), 'oauth_state_mismatch'],
  ])('%s fails with the right word', async (_name, payload, word) => {
    const attempt = signInWithGoogle(SETTINGS);
    await waitForOpen();
    host.emit('oauth://callback', payload(sentState()));
    await expect(attempt).rejects.toThrow(word);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(host.listenerCount('oauth://callback')).toBe(0);
  });

  it.each([
    [new Response('{"error":"invalid_grant"}', { status: 400 }), 'token_exchange_400'],
    [new Response('nope', { status: 503 }), 'token_exchange_503'],
    [Response.json({ access_token: 'a' }), 'token_exchange_no_id_token'],
    [Response.json({ id_token: 42 }), 'token_exchange_no_id_token'],
  ])('a token endpoint answer fails with %#', async (answer, word) => {
    fetchMock.mockResolvedValueOnce(answer);
    const attempt = signInWithGoogle(SETTINGS);
    await waitForOpen();
    host.emit('oauth://callback', { code: 'c', state: sentState() });
    await expect(attempt).rejects.toThrow(word);
    expect(identity.signInTokens).toEqual([]);
  });

  it("fails with the host's text when the browser cannot be opened, and stops the timer", async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    host.responders.set('plugin:shell|open', () => {
      throw 'url not allowed';
    });
    await expect(signInWithGoogle(SETTINGS)).rejects.toThrow('url not allowed');
    expect(vi.getTimerCount()).toBe(0);
    expect(host.listenerCount('oauth://callback')).toBe(0);
  });

  it("fails with the host's text when no loopback receiver can be opened", async () => {
    host.responders.set('oauth_start_loopback', () => {
      throw 'No se pudo abrir el listener loopback: address in use';
    });
    await expect(signInWithGoogle(SETTINGS)).rejects.toThrow('No se pudo abrir el listener loopback: address in use');
    expect(opened).toEqual([]);
  });

  it("ignores an earlier attempt's receiver and closes its own when it is done", async () => {
    const attempt = signInWithGoogle(SETTINGS);
    await waitForOpen();
    const state = sentState();
    host.emit('oauth://callback', { code: 'stale', state, port: 1234 });
    host.emit('oauth://callback', { code: 'fresh', state, port: 4321 });
    await expect(attempt).resolves.toBe('id-token-1');
    const body = new URLSearchParams(String((fetchMock.mock.calls[0]! as [string, RequestInit])[1].body));
    expect(body.get('code')).toBe('fresh');
    expect(host.callsOf('oauth_cancel_loopback')).toEqual([{ port: 4321 }]);
  });

  it('closes its receiver when it gives up', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const attempt = signInWithGoogle(SETTINGS);
    const failed = expect(attempt).rejects.toThrow('oauth_timeout');
    await waitForOpen();
    expect(host.callsOf('oauth_cancel_loopback')).toEqual([]);
    await vi.advanceTimersByTimeAsync(SIGN_IN_TIMEOUT_MS);
    await failed;
    expect(host.callsOf('oauth_cancel_loopback')).toEqual([{ port: 4321 }]);
  });

  it('takes only the first callback', async () => {
    const attempt = signInWithGoogle(SETTINGS);
    await waitForOpen();
    const state = sentState();
    host.emit('oauth://callback', { code: null, state });
    host.emit('oauth://callback', { code: 'late', state });
    await expect(attempt).rejects.toThrow('oauth_denied');
  });
});
