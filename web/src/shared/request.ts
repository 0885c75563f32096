import { getSharedConfig, isSharedConfigured } from './config';

export interface RequestResult {
  response: Response;
  /** The X-Correlation-ID sent with the call; error records carry it. */
  correlationId: string;
}

const HEX = '0123456789abcdef';

/** A random identifier in the UUID version 4 layout (an ordinary pseudo-random source is enough). */
export function newCorrelationId(random: () => number = Math.random): string {
  let out = '';
  for (const ch of 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx') {
    if (ch === 'x') out += HEX[Math.floor(random() * 16)];
    else if (ch === 'y') out += HEX[8 + Math.floor(random() * 4)];
    else out += ch;
  }
  return out;
}

/**
 * The one entry to HTTP: copies the caller's headers and adds X-Correlation-ID, Content-Type (the caller's
 * or application/json, reads included) and X-Korvik-Client. No retries, no timeout.
 */
export async function request(url: string, init: RequestInit = {}): Promise<RequestResult> {
  const headers = new Headers(init.headers);
  const correlationId = newCorrelationId();
  headers.set('X-Correlation-ID', correlationId);
  if (!headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
  if (isSharedConfigured()) {
    const client = getSharedConfig().clientPlatform;
    if (client) headers.set('X-Korvik-Client', client);
  }
  const response = await fetch(url, { ...init, headers });
  return { response, correlationId };
}
