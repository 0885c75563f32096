// The identity service as the rest of the UI sees it. The Firebase implementation lives in firebase.ts;
// tests install a fake with `setIdentityClient`.

export interface IdentityUser {
  uid: string;
  displayName: string | null;
  email: string | null;
}

export interface IdentityClient {
  /** Subscribes to changes of the signed-in user; returns the unsubscribe operation. */
  onUserChanged(callback: (user: IdentityUser | null) => void): () => void;
  /** Signs in with a Google credential made from a Google ID token alone. */
  signInWithGoogleIdToken(googleIdToken: string): Promise<void>;
  currentUser(): IdentityUser | null;
  /** The current user's ID token, cached (refreshed by the library when due) or forcibly refreshed. */
  getIdToken(forceRefresh: boolean): Promise<string | null>;
  signOut(): Promise<void>;
  /**
   * Whether the library's persistence may hold a signed-in user, read synchronously before it has loaded.
   * `false` lets the first frame show the login screen at once instead of a loading screen; when absent or in
   * doubt, `true`.
   */
  mayHaveStoredUser?(): boolean;
}

let client: IdentityClient | null = null;
let factory: (() => IdentityClient) | null = null;

/** Installs the factory of the real client; it runs on first use. */
export function setIdentityFactory(make: () => IdentityClient): void {
  factory = make;
}

/** Installs a ready client (tests, or a second start-up). `null` drops it. */
export function setIdentityClient(next: IdentityClient | null): void {
  client = next;
}

export function getIdentityClient(): IdentityClient {
  if (client === null) {
    if (factory === null) throw new Error('Servicio de identidad no configurado.');
    client = factory();
  }
  return client;
}

/** See `IdentityClient.mayHaveStoredUser`; `true` when no client can be made yet. */
export function identityMayHaveStoredUser(): boolean {
  try {
    return getIdentityClient().mayHaveStoredUser?.() ?? true;
  } catch {
    return true;
  }
}

/** The current user's cached ID token, or null when nobody is signed in or the call fails (never throws). */
export async function currentIdToken(): Promise<string | null> {
  try {
    const identity = getIdentityClient();
    if (!identity.currentUser()) return null;
    return (await identity.getIdToken(false)) ?? null;
  } catch {
    return null;
  }
}
