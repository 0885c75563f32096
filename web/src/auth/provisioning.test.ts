import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { configureForTest, TEST_API } from '../test/config';
import { FakeIdentity } from '../test/fakeIdentity';
import { setIdentityClient } from './identity';
import { ensureUserProvisioned, provisioningMarkKey } from './provisioning';
import { resetRedirectGuard, setPageReplacer, signInTarget } from './redirect';

describe('user provisioning', () => {
  let identity: FakeIdentity;
  let fetchMock: ReturnType<typeof vi.fn>;
  let replaced: string[];

  beforeEach(() => {
    configureForTest();
    sessionStorage.clear();
    identity = new FakeIdentity();
    identity.user = { uid: 'uid-1', displayName: 'Ana', email: 'ana@example.com' };
    setIdentityClient(identity);
    fetchMock = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    replaced = [];
    setPageReplacer((target) => replaced.push(target));
    resetRedirectGuard();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    setIdentityClient(null);
  });

  it('posts users/me once per user id per browser session', async () => {
    expect(await ensureUserProvisioned('uid-1')).toEqual({ ok: true, cached: false });
    expect(await ensureUserProvisioned('uid-1')).toEqual({ ok: true, cached: true });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0]! as [string, RequestInit];
    expect(url).toBe(`${TEST_API}/api/v1/users/me`);
    expect(init.method).toBe('POST');
    expect(init.body).toBe('{}');
    const headers = new Headers(init.headers);
    expect(headers.get('Authorization')).toBe('Bearer id-token-1');
    expect(headers.get('Content-Type')).toBe('application/json');
    expect(headers.get('X-Correlation-ID')).toBeTruthy();
    expect(sessionStorage.getItem(provisioningMarkKey('uid-1'))).toBe('1');
    expect(provisioningMarkKey('uid-1')).toBe('ql7:user-ensured:uid-1');

    // A different account in the same tab is provisioned on its own.
    await ensureUserProvisioned('uid-2');
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('fails as unauthorized without a current token, without a request', async () => {
    identity.user = null;
    expect(await ensureUserProvisioned('uid-1')).toEqual({
      ok: false,
      kind: 'unauthorized',
      status: 401,
      message: 'No hay sesión activa.',
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    [401, 'unauthorized', 'Tu sesión expiró. Vuelve a entrar para continuar.'],
    [403, 'recaptcha_missing', 'Validación de seguridad falló. Recarga la página e intenta de nuevo.'],
    [429, 'rate_limited', 'Demasiados intentos. Espera unos segundos.'],
    [500, 'transient', 'Problema temporal en el servidor. Intenta de nuevo en unos segundos.'],
    [503, 'transient', 'Problema temporal en el servidor. Intenta de nuevo en unos segundos.'],
    [400, 'unknown', 'No pudimos registrar tu cuenta en este momento.'],
    [404, 'unknown', 'No pudimos registrar tu cuenta en este momento.'],
  ])('status %i maps to %s and writes no mark', async (status, kind, message) => {
    fetchMock.mockResolvedValueOnce(new Response('', { status }));
    expect(await ensureUserProvisioned('uid-1')).toEqual({ ok: false, kind, status, message });
    expect(sessionStorage.getItem(provisioningMarkKey('uid-1'))).toBeNull();
    await vi.waitFor(() => expect(replaced).toHaveLength(status === 401 ? 1 : 0));
  });

  it('lets a network failure through to the caller', async () => {
    fetchMock.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    await expect(ensureUserProvisioned('uid-1')).rejects.toThrow('Failed to fetch');
  });

  it('treats an unreadable session storage as no mark', async () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(await ensureUserProvisioned('uid-1')).toEqual({ ok: true, cached: false });
    } finally {
      spy.mockRestore();
    }
  });
});

describe('redirect target', () => {
  it('appends the encoded path and query, or stays at the login path', () => {
    expect(signInTarget('/', '/?a=1&b=2')).toBe('/?next=%2F%3Fa%3D1%26b%3D2');
    expect(signInTarget('/', '')).toBe('/');
  });
});
