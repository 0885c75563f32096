// Google sign-in for an installed application: the authorization page opens in the default browser, the answer
// comes back through the host's loopback receiver, and the code is exchanged with PKCE.
import { buildProfile } from '../shared/buildConfig';
import { errorText, invoke, listen, openInDefaultBrowser, type Unlisten } from '../shared/host';
import { getIdentityClient } from './identity';
import { makePkce, type PkceValues } from './pkce';

export interface GoogleSignInSettings {
  clientId: string;
  clientSecret: string;
  authorizationEndpoint: string;
  tokenEndpoint: string;
}

export const SIGN_IN_TIMEOUT_MS = 180_000;

let settingsOverride: GoogleSignInSettings | null = null;

/** Replaces the build's sign-in settings (tests only); `null` restores them. */
export function setGoogleSignInSettings(settings: GoogleSignInSettings | null): void {
  settingsOverride = settings;
}

export function googleSignInSettings(): GoogleSignInSettings {
  return settingsOverride ?? buildProfile().google;
}

export function buildAuthorizationUrl(settings: GoogleSignInSettings, redirectUri: string, pkce: PkceValues): string {
  const params = new URLSearchParams();
  params.append('client_id', settings.clientId);
  params.append('redirect_uri', redirectUri);
  params.append('response_type', 'code');
  params.append('scope', 'openid email profile');
  params.append('code_challenge', pkce.codeChallenge);
  params.append('code_challenge_method', 'S256');
  params.append('state', pkce.state);
  params.append('nonce', pkce.nonce);
  params.append('prompt', 'select_account');
  params.append('access_type', 'online');
  const separator = settings.authorizationEndpoint.includes('?') ? '&' : '?';
  return `${settings.authorizationEndpoint}${separator}${params.toString()}`;
}

interface CallbackPayload {
  code?: string | null;
  state?: string | null;
  /** The receiver's port: an earlier attempt's receiver may still answer and must not count for this one. */
  port?: number;
}

/**
 * Waits for the first loopback callback of this attempt's receiver (`port`), or fails with "oauth_timeout";
 * the subscription is always removed.
 */
async function awaitCallback(authorizationUrl: string, port: number): Promise<CallbackPayload> {
  let finished = false;
  let unlisten: Unlisten | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    return await new Promise<CallbackPayload>((resolve, reject) => {
      let settled = false;
      const settle = (fn: () => void) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        fn();
      };
      timer = setTimeout(() => settle(() => reject(new Error('oauth_timeout'))), SIGN_IN_TIMEOUT_MS);
      listen<CallbackPayload | null>('oauth://callback', (payload) => {
        if (typeof payload?.port === 'number' && payload.port !== port) return;
        settle(() => resolve(payload ?? {}));
      })
        .then(async (stop) => {
          // A subscription that lands after the attempt settled is dropped at once.
          if (finished) return stop();
          unlisten = stop;
          if (settled) return;
          await openInDefaultBrowser(authorizationUrl);
        })
        .catch((e: unknown) => settle(() => reject(new Error(errorText(e)))));
    });
  } finally {
    finished = true;
    clearTimeout(timer);
    (unlisten as Unlisten | null)?.();
  }
}

async function exchangeCode(settings: GoogleSignInSettings, code: string, pkce: PkceValues, redirectUri: string) {
  const body = new URLSearchParams();
  body.append('grant_type', 'authorization_code');
  body.append('code', code);
  body.append('code_verifier', pkce.codeVerifier);
  body.append('client_id', settings.clientId);
  body.append('client_secret', settings.clientSecret);
  body.append('redirect_uri', redirectUri);
  // Google's endpoint gets none of the request wrapper's headers.
  const response = await fetch(settings.tokenEndpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: body.toString(),
  });
  if (!response.ok) throw new Error(`token_exchange_${response.status}`);
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    answer = null;
  }
  const idToken = (answer as { id_token?: unknown } | null)?.id_token;
  if (typeof idToken !== 'string') throw new Error('token_exchange_no_id_token');
  return idToken;
}

/**
 * One sign-in attempt. Resolves with the identity service's ID token of the signed-in user; fails with an Error
 * whose message is the failure word ("oauth_timeout", "oauth_state_mismatch", "oauth_denied",
 * "token_exchange_{status}", "token_exchange_no_id_token") or the host's / identity service's own text.
 */
export async function signInWithGoogle(
  settings: GoogleSignInSettings = googleSignInSettings(),
): Promise<string | null> {
  let port: number;
  try {
    port = await invoke<number>('oauth_start_loopback');
  } catch (e) {
    throw new Error(errorText(e), { cause: e });
  }
  const redirectUri = `http://127.0.0.1:${port}`;
  let pkce: PkceValues;
  let answer: CallbackPayload;
  try {
    pkce = await makePkce();
    answer = await awaitCallback(buildAuthorizationUrl(settings, redirectUri, pkce), port);
  } finally {
    // Done waiting: the receiver closes now instead of at the end of its own time (it is gone already when
    // the redirect came).
    void invoke('oauth_cancel_loopback', { port }).catch(() => undefined);
  }
  if (answer.state !== pkce.state) throw new Error('oauth_state_mismatch');
  if (!answer.code) throw new Error('oauth_denied');
  const googleIdToken = await exchangeCode(settings, answer.code, pkce, redirectUri);
  const identity = getIdentityClient();
  await identity.signInWithGoogleIdToken(googleIdToken);
  return identity.getIdToken(false);
}
