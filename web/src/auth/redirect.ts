// Redirect to sign-in after the service refused the token: sign out and reload the entry page, once per page load.
import { getSharedConfig } from '../shared/config';
import { getIdentityClient } from './identity';

let redirected = false;
let replacePage: (target: string) => void = (target) => window.location.replace(target);

/** Replaces the page-replacing operation (tests only). */
export function setPageReplacer(replacer: (target: string) => void): void {
  replacePage = replacer;
}

/** Forgets that a redirect happened (tests only). */
export function resetRedirectGuard(): void {
  redirected = false;
}

export function signInTarget(loginPath: string, pathAndQuery: string): string {
  return pathAndQuery ? `${loginPath}?next=${encodeURIComponent(pathAndQuery)}` : loginPath;
}

export async function redirectToSignIn(): Promise<void> {
  if (redirected) return;
  redirected = true;
  const here = `${window.location.pathname}${window.location.search}`;
  const target = signInTarget(getSharedConfig().loginPath, here);
  try {
    await getIdentityClient().signOut();
  } catch {
    // The reload shows the login screen whatever the identity service answered.
  }
  replacePage(target);
}
