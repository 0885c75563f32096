// @ts-check
// The Google ID token handed out by the token endpoint: unsigned, which the Firebase Auth emulator
// accepts as a Google credential in signInWithIdp.
import { encodeUnsigned } from '../jwt.js';

export function makeGoogleIdToken(account, { clientId, nonce, nowMs, lifetimeS = 3600 }) {
  const iat = Math.floor(nowMs / 1000);
  const payload = {
    iss: 'https://accounts.google.com',
    azp: clientId,
    aud: clientId,
    sub: account.sub,
    email: account.email,
    email_verified: true,
    name: account.name,
    given_name: account.given_name,
    family_name: account.family_name,
    locale: 'es-419',
    iat,
    exp: iat + lifetimeS,
  };
  if (nonce) payload.nonce = nonce;
  return encodeUnsigned(payload);
}
