// Firebase Authentication behind the IdentityClient seam. Only the auth part of the library is used, with
// local-storage persistence alone, so no popup/redirect machinery lands in the bundle. Loaded as a chunk of its
// own on first need (lazyIdentity.ts), never by the entry script.
import { getApp, getApps, initializeApp } from 'firebase/app';
import {
  type Auth,
  GoogleAuthProvider,
  browserLocalPersistence,
  connectAuthEmulator,
  initializeAuth,
  onAuthStateChanged,
  setPersistence,
  signInWithCredential,
  signOut,
  type User,
} from 'firebase/auth';
import type { FirebaseSettings } from '../shared/config';
import type { IdentityClient, IdentityUser } from './identity';

function toIdentityUser(user: User | null): IdentityUser | null {
  if (!user) return null;
  return { uid: user.uid, displayName: user.displayName, email: user.email };
}

export function createFirebaseIdentity(settings: FirebaseSettings): IdentityClient {
  const { authEmulatorHost, ...appSettings } = settings;
  const app = getApps().length > 0 ? getApp() : initializeApp(appSettings);
  const auth: Auth = initializeAuth(app, { persistence: browserLocalPersistence });
  if (authEmulatorHost) connectAuthEmulator(auth, `http://${authEmulatorHost}`, { disableWarnings: true });
  setPersistence(auth, browserLocalPersistence).catch((e: unknown) => {
    console.error('[korvik-auth] setPersistence falló', e);
  });

  return {
    onUserChanged: (callback) => onAuthStateChanged(auth, (user) => callback(toIdentityUser(user))),
    async signInWithGoogleIdToken(googleIdToken) {
      await signInWithCredential(auth, GoogleAuthProvider.credential(googleIdToken));
    },
    currentUser: () => toIdentityUser(auth.currentUser),
    async getIdToken(forceRefresh) {
      const user = auth.currentUser;
      return user ? user.getIdToken(forceRefresh) : null;
    },
    signOut: () => signOut(auth),
  };
}
