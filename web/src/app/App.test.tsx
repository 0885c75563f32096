import { act, fireEvent, render, renderHook, screen } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setGoogleSignInSettings } from '../auth/googleSignIn';
import { setIdentityClient } from '../auth/identity';
import { configureForTest } from '../test/config';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { FakeIdentity } from '../test/fakeIdentity';
import { App } from './App';
import { NavigationProvider, useNavigation } from './navigation';

const ANA = { uid: 'uid-ana', displayName: 'Ana Pérez', email: 'ana@example.com' };

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

/** Passes the open gate through the PIN path (the fake host accepts any PIN). */
async function passGate(host: FakeHost) {
  host.responders.set('kid_safe_verify_pin', () => true);
  fireEvent.input(screen.getByRole('textbox'), { target: { value: '2468' } });
  await settle();
}

describe('root', () => {
  let host: FakeHost;
  let identity: FakeIdentity;
  let fetchMock: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    configureForTest();
    sessionStorage.clear();
    host = installFakeHost({ kid_safe_get_mode: () => null, oauth_start_loopback: () => 5000 });
    identity = new FakeIdentity();
    setIdentityClient(identity);
    setGoogleSignInSettings({
      clientId: 'cid',
      clientSecret: 'sec',
      authorizationEndpoint: 'https://accounts.test/auth',
      tokenEndpoint: 'https://accounts.test/token',
    });
    fetchMock = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    setIdentityClient(null);
    setGoogleSignInSettings(null);
  });

  it('shows the loading screen until the identity service reports, then the login screen', async () => {
    render(<App />);
    expect(screen.getByText('Cargando Korvik...')).toBeTruthy();
    act(() => identity.report(null));
    await settle();
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Korvik te saluda con la mano levantada' })).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Términos de uso' }).getAttribute('href')).toMatch(/\/terminos$/);
    expect(host.callsOf('kid_safe_apply')).toEqual([]);
  });

  it('with nobody stored the first frame is already the login screen, and a later report keeps it', async () => {
    identity.storedUser = false;
    render(<App />);
    expect(screen.queryByText('Cargando Korvik...')).toBeNull();
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    act(() => identity.report(null));
    await settle();
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
  });

  it('with nobody stored, a user the library still finds is shown once it reports', async () => {
    identity.storedUser = false;
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    expect(screen.getByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
  });

  it('a persisted sign-in goes straight to the main screen, applies strict once and provisions once', async () => {
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    expect(screen.getByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
    expect(host.callsOf('kid_safe_apply')).toEqual([
      { args: { mode: 'strict', allowlist: [], inactivity_minutes: null } },
    ]);
    expect(fetchMock.mock.calls.filter((c) => String(c[0]).endsWith('/api/v1/users/me'))).toHaveLength(1);
    // A second report of the same user (e.g. a token change) applies nothing new.
    act(() => identity.report(ANA));
    await settle();
    expect(host.callsOf('kid_safe_apply')).toHaveLength(1);
  });

  it('a token refresh keeps the user and does not apply again; signing out and in again does', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    identity.nextForcedToken = 'id-token-2';
    await act(async () => void vi.advanceTimersByTime(3_000_000));
    await settle();
    expect(identity.forcedRefreshes).toBe(1);
    expect(host.callsOf('kid_safe_apply')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Salir' }));
    expect(screen.getByRole('dialog', { name: 'Cerrar Korvik' })).toBeTruthy();
    await passGate(host);
    expect(identity.signOuts).toBe(1);
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    // No refresh runs while signed out.
    await act(async () => void vi.advanceTimersByTime(3_000_000));
    expect(identity.forcedRefreshes).toBe(1);

    act(() => identity.report(ANA));
    await settle();
    expect(host.callsOf('kid_safe_apply')).toHaveLength(2);
    // Same tab, same user: provisioning answers from the mark.
    expect(fetchMock.mock.calls.filter((c) => String(c[0]).endsWith('/api/v1/users/me'))).toHaveLength(1);
  });

  it('the parent button opens the gate, passing it shows the parent area, back shows the child home', async () => {
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Modo padre (solo adultos)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Volver' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Modo padre (solo adultos)' }));
    expect(screen.getByRole('dialog', { name: 'Entrar al modo padre' })).toBeTruthy();
    await passGate(host);
    expect(screen.queryByRole('button', { name: 'Modo padre (solo adultos)' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Volver a la sesión' }));
    expect(screen.getByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
  });

  it('shows the inactivity overlay, counts down to 0 and closes it on "¡Sigo aquí!"', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date', 'performance'], now: 10_000_000 });
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    vi.setSystemTime(10_000_000 + 300_000);
    act(() => host.emit('kid_safe:event', { event_type: 'inactivity_warning', payload: { countdown_seconds: 3 } }));
    const dialog = screen.getByRole('alertdialog', { name: '¿Sigues ahí?' });
    expect(dialog.textContent).toContain('3 segundos.');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: '¡Sigo aquí!' }));
    act(() => void vi.advanceTimersByTime(2000));
    expect(dialog.textContent).toContain('1 segundo.');
    act(() => void vi.advanceTimersByTime(5000));
    expect(dialog.textContent).toContain('0 segundos.');
    fireEvent.click(screen.getByRole('button', { name: '¡Sigo aquí!' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(host.callsOf('kid_safe_reset_inactivity').length).toBeGreaterThan(0);
  });

  it('a session end shows the session-ended screen; continuing behind the gate applies strict again', async () => {
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    act(() => host.emit('kid_safe:session_end', ''));
    expect(screen.getByRole('heading', { name: 'Pásale a un adulto' })).toBeTruthy();
    expect(screen.getByText('Pausamos la lección porque nadie respondió por un rato.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Continuar la lección' }));
    expect(screen.getByRole('dialog', { name: 'Continuar la lección' })).toBeTruthy();
    await passGate(host);
    expect(host.callsOf('kid_safe_apply')).toHaveLength(2);
    expect(screen.getByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
  });

  it('"Cerrar Korvik" on the session-ended screen signs out behind the gate', async () => {
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    act(() => host.emit('kid_safe:session_end', 'host'));
    expect(screen.getByText('La lección está en pausa.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar Korvik' }));
    await passGate(host);
    expect(identity.signOuts).toBe(1);
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
  });

  it('the login button shows "Entrando..." while an attempt runs and the failure word after it', async () => {
    host.responders.set('plugin:shell|open', (args) => {
      const state = new URL(String(args.path)).searchParams.get('state');
      setTimeout(() => host.emit('oauth://callback', { code: null, state }), 0);
      return null;
    });
    render(<App />);
    act(() => identity.report(null));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Continuar con Google' }));
    const busy = screen.getByRole('button', { name: 'Entrando...' }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(busy.getAttribute('aria-busy')).toBe('true');
    expect((await screen.findByRole('alert')).textContent).toBe('oauth_denied');
    expect((screen.getByRole('button', { name: 'Continuar con Google' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('a successful sign-in shows the main screen', async () => {
    fetchMock.mockImplementation(async (url: string) =>
      url === 'https://accounts.test/token' ? Response.json({ id_token: 'g' }) : new Response('{}'),
    );
    host.responders.set('plugin:shell|open', (args) => {
      const state = new URL(String(args.path)).searchParams.get('state');
      setTimeout(() => host.emit('oauth://callback', { code: 'c', state }), 0);
      return null;
    });
    render(<App />);
    act(() => identity.report(null));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Continuar con Google' }));
    expect(await screen.findByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
    expect(identity.signInTokens).toEqual(['g']);
  });
});

describe('navigation', () => {
  const wrapper = ({ children }: { children?: ComponentChildren }) => (
    <NavigationProvider initial="session">{children}</NavigationProvider>
  );

  it('pushes and pops, never below one entry', () => {
    const { result } = renderHook(() => useNavigation(), { wrapper });
    expect(result.current).toMatchObject({ current: 'session', canGoBack: false });
    act(() => result.current.back());
    expect(result.current).toMatchObject({ current: 'session', canGoBack: false });
    act(() => result.current.navigate('parent'));
    expect(result.current).toMatchObject({ current: 'parent', canGoBack: true });
    act(() => result.current.back());
    expect(result.current).toMatchObject({ current: 'session', canGoBack: false });
  });

  it('fails outside the provider with its own text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useNavigation())).toThrow(
      'useNavigation debe usarse dentro de <NavigationProvider>.',
    );
    vi.restoreAllMocks();
  });
});
