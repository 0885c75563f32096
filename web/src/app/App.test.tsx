import { act, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setGoogleSignInSettings } from '../auth/googleSignIn';
import { setIdentityClient, type IdentityClient } from '../auth/identity';
import { createLazyIdentity } from '../auth/lazyIdentity';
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

  it('with nobody stored the login screen shows while the identity library is still loading', async () => {
    const never = () => new Promise<IdentityClient>(() => {});
    setIdentityClient(createLazyIdentity(never, () => false));
    render(<App />);
    await settle();
    expect(screen.queryByText('Cargando Korvik...')).toBeNull();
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

    // The identity service ends the sign-in (expired, revoked, or a 401 elsewhere).
    act(() => identity.report(null));
    await settle();
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    // No refresh runs while signed out.
    await act(async () => void vi.advanceTimersByTime(3_000_000));
    expect(identity.forcedRefreshes).toBe(1);

    act(() => identity.report(ANA));
    await settle();
    // strict, soft for the login screen, strict again.
    expect(host.callsOf('kid_safe_apply').map((c) => (c.args as { mode: string }).mode)).toEqual([
      'strict',
      'soft',
      'strict',
    ]);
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
    vi.advanceTimersByTime(300_000);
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

  it.each([
    ['the header', () => fireEvent.click(screen.getByRole('button', { name: 'Salir' }))],
    [
      'the session-ended screen',
      () => {
        act(() => host.emit('kid_safe:session_end', 'host'));
        expect(screen.getByText('La lección está en pausa.')).toBeTruthy();
        fireEvent.click(screen.getByRole('button', { name: 'Cerrar Korvik' }));
      },
    ],
  ])('"Cerrar Korvik" from %s: microphone off, signed out, then the host closes the app', async (_from, open) => {
    const steps: string[] = [];
    const signOut = identity.signOut.bind(identity);
    identity.signOut = async () => {
      steps.push('signOut');
      await signOut();
    };
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    open();
    expect(screen.getByRole('dialog', { name: 'Cerrar Korvik' })).toBeTruthy();
    host.responders.set('stop_mic_capture', () => {
      // The lesson screen (camera, voice link, microphone bridge) is already gone.
      steps.push(
        screen.queryByText('Cerrando Korvik...') && !document.querySelector('.kv-home') ? 'mic' : 'mic-too-early',
      );
      return null;
    });
    host.responders.set('kid_safe_apply', (args) => void steps.push(`apply:${(args.args as { mode: string }).mode}`));
    host.responders.set('close_app', () => void steps.push('close'));
    await passGate(host);
    await waitFor(() => expect(steps).toContain('close'));
    // The microphone bridge of the unmounted lesson screen may stop the microphone too; all of it comes first.
    expect(steps.filter((step) => step !== 'mic')).toEqual(['signOut', 'close']);
    expect(steps[0]).toBe('mic');
    expect(screen.getByText('Cerrando Korvik...')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Continuar con Google' })).toBeNull();
  });

  it('when the host refuses to close, the adult is left on the login screen in soft', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    host.responders.set('close_app', () => {
      throw 'comando desconocido: close_app';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Salir' }));
    await passGate(host);
    expect(await screen.findByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    expect(host.callsOf('kid_safe_apply').at(-1)).toEqual({
      args: { mode: 'soft', allowlist: [], inactivity_minutes: null },
    });
    expect(identity.signOuts).toBe(1);
    expect(error.mock.calls.map((c) => c[0])).toContain('No se pudo cerrar Korvik:');
    error.mockRestore();
  });

  it('any sign-out in strict puts the window back to soft before the login screen shows', async () => {
    let mode = 'strict';
    let finishSoft: () => void = () => {};
    host.responders.set('kid_safe_get_mode', () => mode);
    host.responders.set('kid_safe_apply', (args) => {
      const wanted = (args.args as { mode: string }).mode;
      if (wanted === 'strict') return null;
      return new Promise<null>((resolve) => {
        finishSoft = () => {
          mode = wanted;
          resolve(null);
        };
      });
    });
    render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    act(() => identity.report(null)); // a 401 elsewhere signed the parent out
    await settle();
    expect(host.callsOf('kid_safe_apply').at(-1)).toEqual({
      args: { mode: 'soft', allowlist: [], inactivity_minutes: null },
    });
    expect(screen.queryByRole('button', { name: 'Continuar con Google' })).toBeNull();
    expect(screen.getByText('Cargando Korvik...')).toBeTruthy();
    finishSoft();
    await settle();
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    expect(host.callsOf('kid_safe_apply')).toHaveLength(2);
  });

  it('a page that starts signed out in a strict window (reload after a 401) applies soft first; a refused soft still shows the login', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.responders.set('kid_safe_get_mode', () => 'strict');
    host.responders.set('kid_safe_apply', () => {
      throw 'set_fullscreen: sin gestor de ventanas';
    });
    render(<App />);
    act(() => identity.report(null));
    await settle();
    expect(host.callsOf('kid_safe_apply')).toEqual([
      { args: { mode: 'soft', allowlist: [], inactivity_minutes: null } },
    ]);
    await settle();
    expect(screen.getByRole('button', { name: 'Continuar con Google' })).toBeTruthy();
    expect(error.mock.calls.map((c) => c[0])).toContain('No se pudo volver a Kid-Safe soft:');
    error.mockRestore();
  });

  it('a reload keeps the session-ended screen and does not apply strict again; after "Continuar la lección" it is gone', async () => {
    host.responders.set('kid_safe_get_mode', () => 'strict');
    const first = render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    act(() => host.emit('kid_safe:session_end', 'inactivity'));
    expect(screen.getByRole('heading', { name: 'Pásale a un adulto' })).toBeTruthy();
    first.unmount();

    const second = render(<App />);
    act(() => identity.report(ANA));
    await settle();
    expect(screen.getByRole('heading', { name: 'Pásale a un adulto' })).toBeTruthy();
    expect(host.callsOf('kid_safe_apply')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Continuar la lección' }));
    await passGate(host);
    expect(host.callsOf('kid_safe_apply')).toHaveLength(2);
    second.unmount();

    render(<App />);
    act(() => identity.report(ANA));
    await settle();
    expect(screen.getByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
  });

  it('a reload during the countdown shows the rest of it, without a new apply', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'], now: 20_000_000 });
    host.responders.set('kid_safe_get_mode', () => 'strict');
    const first = render(<App />);
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    act(() => host.emit('kid_safe:event', { event_type: 'inactivity_warning', payload: { countdown_seconds: 30 } }));
    vi.setSystemTime(20_000_000 + 12_000);
    first.unmount();
    render(<App />);
    act(() => identity.report(ANA));
    await settle();
    expect(screen.getByRole('alertdialog', { name: '¿Sigues ahí?' }).textContent).toContain('18 segundos.');
    expect(host.callsOf('kid_safe_apply')).toHaveLength(1);
  });

  it('a session that ended while signed out is not carried into the next sign-in', async () => {
    render(<App />);
    act(() => identity.report(null));
    await settle();
    act(() => host.emit('kid_safe:session_end', 'inactivity'));
    act(() => host.emit('kid_safe:event', { event_type: 'inactivity_warning', payload: {} }));
    await settle();
    identity.user = ANA;
    act(() => identity.report(ANA));
    await settle();
    expect(screen.getByRole('button', { name: 'Modo padre (solo adultos)' })).toBeTruthy();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(host.callsOf('kid_safe_apply')).toHaveLength(1);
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
