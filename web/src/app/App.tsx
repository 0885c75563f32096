// The root: sign-in state, kid-safe state, the per-user effects and the choice of top-level screen.
import { useEffect, useRef, useState } from 'preact/hooks';
import { AuthProvider, useAuth } from '../auth/AuthProvider';
import { LoginScreen } from '../auth/LoginScreen';
import { ensureUserProvisioned } from '../auth/provisioning';
import { SessionEndedScreen } from '../kidsafe/SessionEndedScreen';
import { useKidSafe } from '../kidsafe/useKidSafe';
import { isDesktopShell } from '../shared/host';
import { leaveApplication } from './leave';
import { LoadingScreen } from './LoadingScreen';
import { MainScreen } from './MainScreen';
import { NavigationProvider } from './navigation';
import { accountDisplayName } from './screenProps';
import { useScreenFocus } from '../ui/focus';

function provision(uid: string) {
  ensureUserProvisioned(uid)
    .then((result) => {
      if (!result.ok) console.warn('Provisioning backend (users/me) falló:', result.status, result.message);
    })
    .catch((e: unknown) => console.error('Provisioning backend (users/me) error:', e));
}

function Root() {
  const { authState, logout } = useAuth();
  const kidSafe = useKidSafe();
  const lastUid = useRef<string | null>(null);
  const [leaving, setLeaving] = useState(false);
  const [softFailed, setSoftFailed] = useState(false);
  const uid = authState.status === 'authenticated' ? authState.user.uid : null;
  const signedOut = authState.status === 'unauthenticated';

  useEffect(() => {
    if (uid === null) {
      if (signedOut) lastUid.current = null;
      return;
    }
    if (uid === lastUid.current) return;
    lastUid.current = uid;
    // A page that came back from a reload or a crash of the web process with an ended session or a running
    // countdown keeps them: the host's mode and watchdog are still in force, and applying again would hand the
    // child a fresh session past the adult gate.
    if (kidSafe.sessionEndedReason === null && kidSafe.inactivityWarning === null) {
      kidSafe.apply({ mode: 'strict' }).catch((e: unknown) => console.error('No se pudo aplicar Kid-Safe Mode:', e));
    }
    provision(uid);
  }, [uid, authState.status]);

  // Signed out, no kid-safe session is left over for the next sign-in.
  useEffect(() => {
    if (signedOut && (kidSafe.sessionEndedReason !== null || kidSafe.inactivityWarning !== null)) {
      kidSafe.clearSessionEnd();
    }
  }, [signedOut, kidSafe.sessionEndedReason, kidSafe.inactivityWarning]);

  // Whatever signed the user out (the gate, a 401, an expired sign-in), the login screen never shows in a
  // strict window: it opens the browser for sign-in, which must be visible, and an adult must be able to close it.
  const needsSoft = signedOut && isDesktopShell() && kidSafe.mode === 'strict' && !softFailed && !leaving;
  useEffect(() => {
    if (!needsSoft) return;
    kidSafe.apply({ mode: 'soft' }).catch((e: unknown) => {
      console.error('No se pudo volver a Kid-Safe soft:', e);
      setSoftFailed(true);
    });
  }, [needsSoft]);
  useEffect(() => {
    if (!signedOut) setSoftFailed(false);
  }, [signedOut]);

  const exit = () => {
    if (!isDesktopShell()) {
      logout().catch((e: unknown) => console.error('Error en logout:', e));
      return;
    }
    setLeaving(true);
    void leaveApplication({ logout }).then((closed) => {
      if (!closed) setLeaving(false);
    });
  };

  useScreenFocus(
    leaving
      ? 'leaving'
      : authState.status === 'authenticated'
        ? kidSafe.sessionEndedReason !== null
          ? 'ended'
          : 'main'
        : authState.status,
  );

  if (leaving) return <LoadingScreen text="Cerrando Korvik..." />;
  if (authState.status === 'loading') return <LoadingScreen />;
  if (signedOut) {
    // A fresh process starts with no mode, so the login screen is the first frame; a page that comes back
    // signed out in a strict window (a reload after a 401) waits for soft.
    if (needsSoft) return <LoadingScreen />;
    return <LoginScreen />;
  }
  if (kidSafe.sessionEndedReason !== null) {
    return (
      <SessionEndedScreen
        reason={kidSafe.sessionEndedReason}
        onExit={exit}
        onContinue={() => {
          kidSafe.clearSessionEnd();
          kidSafe.apply({ mode: 'strict' }).catch((e: unknown) => console.error('No se pudo reanudar Kid-Safe:', e));
        }}
      />
    );
  }
  const { user, idToken } = authState;
  return (
    <NavigationProvider initial="session">
      <MainScreen
        displayName={accountDisplayName(user)}
        email={user.email ?? ''}
        idToken={idToken}
        kidSafe={kidSafe}
        onExit={exit}
      />
    </NavigationProvider>
  );
}

export function App() {
  return (
    <AuthProvider>
      <Root />
    </AuthProvider>
  );
}
