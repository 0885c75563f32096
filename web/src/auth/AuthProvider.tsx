import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { getIdentityClient, identityMayHaveStoredUser, type IdentityUser } from './identity';
import { signInWithGoogle } from './googleSignIn';

export type AuthState =
  | { status: 'loading' }
  | { status: 'unauthenticated' }
  | { status: 'authenticated'; user: IdentityUser; idToken: string };

export interface AuthContextValue {
  authState: AuthState;
  /** One sign-in attempt; resolves with the ID token or fails with the failure word as the Error message. */
  loginWithGoogle(): Promise<string | null>;
  logout(): Promise<void>;
}

export const TOKEN_REFRESH_MS = 3_000_000;

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children }: { children: ComponentChildren }) {
  // With nobody in the identity library's storage the answer is known before the library loads: the login
  // screen is the first frame. Otherwise the loading screen waits for the stored user to be read.
  const [authState, setAuthState] = useState<AuthState>(() =>
    identityMayHaveStoredUser() ? { status: 'loading' } : { status: 'unauthenticated' },
  );
  const refreshTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const reportSeq = useRef(0);

  const stopRefresh = useCallback(() => {
    if (refreshTimer.current !== null) clearInterval(refreshTimer.current);
    refreshTimer.current = null;
  }, []);

  const startRefresh = useCallback(() => {
    stopRefresh();
    refreshTimer.current = setInterval(() => {
      getIdentityClient()
        .getIdToken(true)
        .then((token) => {
          if (!token) return;
          setAuthState((s) => (s.status === 'authenticated' ? { ...s, idToken: token } : s));
        })
        .catch((e: unknown) => console.error('Error refrescando id_token:', e));
    }, TOKEN_REFRESH_MS);
  }, [stopRefresh]);

  useEffect(() => {
    const identity = getIdentityClient();
    const unsubscribe = identity.onUserChanged((user) => {
      const seq = ++reportSeq.current;
      if (!user) {
        stopRefresh();
        setAuthState({ status: 'unauthenticated' });
        return;
      }
      identity
        .getIdToken(false)
        .then((token) => {
          if (seq !== reportSeq.current) return;
          if (token) {
            setAuthState({ status: 'authenticated', user, idToken: token });
            startRefresh();
          } else {
            stopRefresh();
            setAuthState({ status: 'unauthenticated' });
          }
        })
        .catch(() => {
          if (seq !== reportSeq.current) return;
          stopRefresh();
          setAuthState({ status: 'unauthenticated' });
        });
    });
    return () => {
      unsubscribe();
      stopRefresh();
    };
  }, [startRefresh, stopRefresh]);

  const loginWithGoogle = useCallback(async () => {
    const token = await signInWithGoogle();
    const user = getIdentityClient().currentUser();
    if (user && token) {
      reportSeq.current++;
      setAuthState({ status: 'authenticated', user, idToken: token });
      startRefresh();
    }
    return token;
  }, [startRefresh]);

  const logout = useCallback(async () => {
    stopRefresh();
    reportSeq.current++;
    await getIdentityClient().signOut();
    setAuthState({ status: 'unauthenticated' });
  }, [stopRefresh]);

  const value = useMemo(() => ({ authState, loginWithGoogle, logout }), [authState, loginWithGoogle, logout]);
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth debe usarse dentro de <AuthProvider>.');
  return value;
}
