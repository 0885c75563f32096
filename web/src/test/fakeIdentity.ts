import type { IdentityClient, IdentityUser } from '../auth/identity';

/** An in-memory identity service: sign-in makes the user current and reports it to subscribers. */
export class FakeIdentity implements IdentityClient {
  user: IdentityUser | null = null;
  token: string | null = 'id-token-1';
  signInTokens: string[] = [];
  signOuts = 0;
  forcedRefreshes = 0;
  nextForcedToken: string | null = null;
  private subscribers = new Set<(user: IdentityUser | null) => void>();
  /** What `mayHaveStoredUser` answers: whether the persistence holds a user before the first report. */
  storedUser = true;
  /** The user that a Google sign-in produces. */
  signInUser: IdentityUser = { uid: 'uid-1', displayName: 'Ana Pérez', email: 'ana@example.com' };

  onUserChanged(callback: (user: IdentityUser | null) => void) {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }
  report(user: IdentityUser | null) {
    this.user = user;
    for (const s of [...this.subscribers]) s(user);
  }
  async signInWithGoogleIdToken(googleIdToken: string) {
    this.signInTokens.push(googleIdToken);
    this.report(this.signInUser);
  }
  currentUser() {
    return this.user;
  }
  mayHaveStoredUser() {
    return this.storedUser;
  }
  async getIdToken(forceRefresh: boolean) {
    if (!this.user) return null;
    if (forceRefresh) {
      this.forcedRefreshes++;
      if (this.nextForcedToken) this.token = this.nextForcedToken;
    }
    return this.token;
  }
  async signOut() {
    this.signOuts++;
    this.report(null);
  }
}
