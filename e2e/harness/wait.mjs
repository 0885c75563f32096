// @ts-check
// Polling helpers with a deadline; every wait names what it waited for in its error.
import { setTimeout as sleep } from 'node:timers/promises';
import { createServer } from 'node:net';

export async function waitFor(check, { timeoutMs = 20_000, intervalMs = 100, what = 'la condición' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() >= deadline) {
      throw new Error(`Tiempo agotado esperando ${what}${lastError ? ` (último error: ${lastError.message})` : ''}`);
    }
    await sleep(intervalMs);
  }
}

/**
 * @param {string} url
 * @param {{ accept?: (res: Response) => boolean, timeoutMs?: number, [option: string]: any }} [options]
 */
export function waitForHttp(url, { accept = (res) => res.ok, ...options } = {}) {
  return waitFor(
    async () => {
      const res = await fetch(url, { signal: AbortSignal.timeout(2000) });
      await res.arrayBuffer();
      return accept(res);
    },
    { what: url, ...options },
  );
}

/** A TCP port that was free a moment ago on 127.0.0.1. */
export async function freePort() {
  const server = createServer();
  await new Promise((resolvePromise) => server.listen(0, '127.0.0.1', () => resolvePromise(undefined)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  await new Promise((resolvePromise) => server.close(resolvePromise));
  return port;
}
