// @ts-check
// Authorization codes: random, single use, short lived. A code is consumed by the first token
// request that presents it, whether that request then succeeds or not.
import { randomBytes } from 'node:crypto';

export function createCodeStore({ clock, ttlMs = 10 * 60 * 1000 }) {
  const codes = new Map();
  const sweep = () => {
    const now = clock.now();
    for (const [code, entry] of codes) if (entry.expiresAt <= now) codes.delete(code);
  };
  return {
    /** Google's codes start with "4/", which the loopback receiver gets percent-encoded. */
    issue(grant) {
      sweep();
      const code = `4/0A${randomBytes(24).toString('base64url')}`;
      codes.set(code, { ...grant, expiresAt: clock.now() + ttlMs });
      return code;
    },
    /** Removes and returns the grant, or null when unknown, already used or expired. */
    consume(code) {
      const entry = codes.get(code);
      if (!entry) return null;
      codes.delete(code);
      return entry.expiresAt > clock.now() ? entry : null;
    },
    get size() {
      sweep();
      return codes.size;
    },
    clear: () => codes.clear(),
  };
}
