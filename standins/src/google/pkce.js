// @ts-check
// Proof Key for Code Exchange (RFC 7636), S256 method only.
import { createHash } from 'node:crypto';

const UNRESERVED_43_128 = /^[A-Za-z0-9\-._~]{43,128}$/;

export const isValidVerifier = (verifier) => typeof verifier === 'string' && UNRESERVED_43_128.test(verifier);

/** A S256 challenge is the Base64url (unpadded) SHA-256 digest: always 43 characters. */
export const isValidChallenge = (challenge) => typeof challenge === 'string' && /^[A-Za-z0-9\-_]{43}$/.test(challenge);

export const challengeFor = (verifier) => createHash('sha256').update(verifier, 'ascii').digest('base64url');

export function verifierMatches(verifier, challenge) {
  return isValidVerifier(verifier) && challengeFor(verifier) === challenge;
}
