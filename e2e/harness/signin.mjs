// @ts-check
// The whole parent sign-in without the app: authorization with PKCE at the Google stand-in, the
// redirect followed headlessly to a loopback receiver, the code exchanged for a Google ID token, the
// sign-in at the Auth emulator, and the provisioning at the tutoring stand-in.
import { createHash, randomBytes } from 'node:crypto';
import { visit } from './browser.mjs';
import { openLoopbackReceiver } from './loopback.mjs';

const b64url = (buf) => buf.toString('base64url');

export async function signInThroughStandins({ urls, google, apiKey, account }) {
  const verifier = b64url(randomBytes(32));
  const challenge = b64url(createHash('sha256').update(verifier).digest());
  const state = b64url(randomBytes(16));
  const receiver = await openLoopbackReceiver();
  try {
    const auth = new URL(google.authorizationEndpoint.replace(/^http:\/\/127\.0\.0\.1:\d+/, urls.google));
    const params = {
      client_id: google.clientId,
      redirect_uri: receiver.redirectUri,
      response_type: 'code',
      scope: 'openid email profile',
      code_challenge: challenge,
      code_challenge_method: 'S256',
      state,
      nonce: b64url(randomBytes(16)),
      prompt: 'select_account',
      access_type: 'online',
    };
    for (const [k, v] of Object.entries(params)) auth.searchParams.set(k, v);
    const hops = await visit(auth.href, { account });
    const callback = await receiver.result;
    if (callback.state !== state) throw new Error('oauth_state_mismatch');
    if (!callback.code) throw new Error('oauth_denied');

    const tokenRes = await fetch(`${urls.google}/token`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({
        grant_type: 'authorization_code',
        code: callback.code,
        code_verifier: verifier,
        client_id: google.clientId,
        client_secret: google.clientSecret,
        redirect_uri: receiver.redirectUri,
      }),
    });
    if (!tokenRes.ok) throw new Error(`token_exchange_${tokenRes.status}`);
    const { id_token: googleIdToken } = await tokenRes.json();

    const signIn = await fetch(
      `${urls.emulator}/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=${encodeURIComponent(apiKey)}`,
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({
          postBody: `id_token=${googleIdToken}&providerId=google.com`,
          requestUri: 'http://localhost',
          returnSecureToken: true,
        }),
      },
    );
    const session = await signIn.json();
    if (!signIn.ok) throw new Error(`signInWithIdp ${signIn.status}: ${JSON.stringify(session)}`);

    const provision = await fetch(`${urls.tutoring}/api/v1/users/me`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' },
      body: '{}',
    });
    return {
      hops,
      idToken: session.idToken,
      email: session.email,
      displayName: session.displayName,
      localId: session.localId,
      provisionStatus: provision.status,
    };
  } finally {
    receiver.close();
  }
}
