// An identity client whose library loads on first need, so the first screen never waits for it. Calls made
// before the library is there wait for it; subscriptions made before it are passed on once it has loaded
// (and never, if they were ended first). The stored-user question is answered without the library.
import type { IdentityClient, IdentityUser } from './identity';

/** Local-storage persistence of the identity library keeps the signed-in user under keys with this prefix. */
const STORED_USER_PREFIX = 'firebase:authUser:';

/** Whether the storage holds a signed-in user of the identity library; `true` when it cannot be read. */
export function storageMayHoldUser(storage: () => Storage): boolean {
  try {
    const store = storage();
    for (let i = 0; i < store.length; i++) {
      if (store.key(i)?.startsWith(STORED_USER_PREFIX)) return true;
    }
    return false;
  } catch {
    return true;
  }
}

export function createLazyIdentity(
  load: () => Promise<IdentityClient>,
  mayHaveStoredUser: () => boolean,
): IdentityClient {
  let loading: Promise<IdentityClient> | null = null;
  let loaded: IdentityClient | null = null;
  const client = (): Promise<IdentityClient> => {
    loading ??= load().then(
      (real) => (loaded = real),
      (error: unknown) => {
        console.error('[korvik-auth] no se pudo cargar el servicio de identidad', error);
        loading = null; // the next call tries again
        throw error;
      },
    );
    return loading;
  };

  return {
    onUserChanged(callback: (user: IdentityUser | null) => void) {
      let unsubscribe: (() => void) | null = null;
      let ended = false;
      client().then(
        (real) => {
          if (!ended) unsubscribe = real.onUserChanged(callback);
        },
        // Without the library nobody can be signed in: the login screen shows instead of waiting forever.
        () => {
          if (!ended) callback(null);
        },
      );
      return () => {
        ended = true;
        unsubscribe?.();
      };
    },
    signInWithGoogleIdToken: async (token) => (await client()).signInWithGoogleIdToken(token),
    currentUser: () => loaded?.currentUser() ?? null,
    getIdToken: async (forceRefresh) => (await client()).getIdToken(forceRefresh),
    signOut: async () => (await client()).signOut(),
    mayHaveStoredUser,
  };
}
