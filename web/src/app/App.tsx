// The root: sign-in state, kid-safe state, the per-user effects and the choice of top-level screen.
import { useEffect, useRef } from 'preact/hooks';
import { AuthProvider, useAuth } from '../auth/AuthProvider';
import { LoginScreen } from '../auth/LoginScreen';
import { ensureUserProvisioned } from '../auth/provisioning';
import { SessionEndedScreen } from '../kidsafe/SessionEndedScreen';
import { useKidSafe } from '../kidsafe/useKidSafe';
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
  const uid = authState.status === 'authenticated' ? authState.user.uid : null;

  useEffect(() => {
    if (uid === null) {
      if (authState.status === 'unauthenticated') lastUid.current = null;
      return;
    }
    if (uid === lastUid.current) return;
    lastUid.current = uid;
    kidSafe.apply({ mode: 'strict' }).catch((e: unknown) => console.error('No se pudo aplicar Kid-Safe Mode:', e));
    provision(uid);
  }, [uid, authState.status]);

  const exit = () => {
    logout().catch((e: unknown) => console.error('Error en logout:', e));
  };

  useScreenFocus(
    authState.status === 'authenticated' ? (kidSafe.sessionEndedReason !== null ? 'ended' : 'main') : authState.status,
  );

  if (authState.status === 'loading') return <LoadingScreen />;
  if (authState.status === 'unauthenticated') return <LoginScreen />;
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
