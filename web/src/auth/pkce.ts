// PKCE values for one sign-in attempt, in URL-safe Base64 without padding.

export interface PkceValues {
  codeVerifier: string;
  codeChallenge: string;
  state: string;
  nonce: string;
}

export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomBase64Url(byteCount: number): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(byteCount)));
}

export async function sha256Base64Url(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return base64Url(new Uint8Array(digest));
}

export async function makePkce(): Promise<PkceValues> {
  const codeVerifier = randomBase64Url(32);
  return {
    codeVerifier,
    codeChallenge: await sha256Base64Url(codeVerifier),
    state: randomBase64Url(16),
    nonce: randomBase64Url(16),
  };
}
