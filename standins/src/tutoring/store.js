// @ts-check
// The tutoring service's state: provisioned users, one sample family per parent, handoff codes and
// the child session tokens they are exchanged for.
import { randomBytes, randomInt } from 'node:crypto';
import { buildFamily } from './sample-data.js';

const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const iso = (ms) => new Date(ms).toISOString();

export function createStore({ clock, handoffTtlMs = 60_000, sessionTokenTtlMs = 60 * 60 * 1000 }) {
  const users = new Map(); // uid -> user record
  const families = new Map(); // uid -> family
  const presets = new Map(); // email -> preset applied when that parent's family is next built
  const handoffs = new Map(); // code -> { uid, childId, expiresAt }
  const sessionTokens = new Map(); // token -> { uid, childId, childName, expiresAt }
  const settings = { handoffTtlMs };

  const familyOf = (claims) => {
    let family = families.get(claims.uid);
    if (!family) {
      const email = String(claims.email ?? '').toLowerCase();
      family = { ...buildFamily(claims, clock.now(), presets.get(email)), email };
      families.set(claims.uid, family);
    }
    return family;
  };

  const sweep = () => {
    const now = clock.now();
    for (const [code, h] of handoffs) if (h.expiresAt <= now && h.usedAt === undefined) handoffs.delete(code);
    for (const [token, s] of sessionTokens) if (s.expiresAt <= now) sessionTokens.delete(token);
  };

  return {
    settings,
    provision(claims) {
      const existing = users.get(claims.uid);
      if (existing) return { user: existing, created: false };
      const user = { uid: claims.uid, email: claims.email, display_name: claims.name, created_at: iso(clock.now()) };
      users.set(claims.uid, user);
      return { user, created: true };
    },
    user: (uid) => users.get(uid) ?? null,
    familyOf,
    childOf(claims, childId) {
      return familyOf(claims).children.find((c) => c.id === childId) ?? null;
    },
    /** Rebuilds a parent's family from a preset ("sample" or "empty") now and at every later build. */
    setPreset(email, preset) {
      const key = String(email).toLowerCase();
      presets.set(key, preset);
      for (const [uid, family] of families) if (family.email === key) families.delete(uid);
    },
    issueHandoff(uid, child) {
      sweep();
      let code;
      do {
        code = Array.from({ length: 8 }, () => CODE_ALPHABET[randomInt(CODE_ALPHABET.length)]).join('');
      } while (handoffs.has(code));
      const expiresAt = clock.now() + settings.handoffTtlMs;
      handoffs.set(code, { uid, childId: child.id, childName: child.name, expiresAt });
      return { handoff_code: code, expires_at: iso(expiresAt) };
    },
    /** Single use: answers { session } or { error } ("invalid_handoff_code", "handoff_code_used", "handoff_code_expired"). */
    exchangeHandoff(code) {
      const entry = typeof code === 'string' ? handoffs.get(code) : undefined;
      if (!entry) return { error: 'invalid_handoff_code' };
      if (entry.usedAt !== undefined) return { error: 'handoff_code_used' };
      if (entry.expiresAt <= clock.now()) {
        handoffs.delete(code);
        return { error: 'handoff_code_expired' };
      }
      entry.usedAt = clock.now();
      const token = `kvs_${randomBytes(32).toString('base64url')}`;
      const expiresAt = clock.now() + sessionTokenTtlMs;
      sessionTokens.set(token, { uid: entry.uid, childId: entry.childId, childName: entry.childName, expiresAt });
      return {
        session: {
          nombre: entry.childName.split(/\s+/)[0],
          child_id: entry.childId,
          session_token: token,
          expires_at: iso(expiresAt),
        },
      };
    },
    /** The voice link's check of an "auth" message. */
    checkSessionToken(token, childId) {
      const entry = typeof token === 'string' ? sessionTokens.get(token) : undefined;
      if (!entry || entry.expiresAt <= clock.now() || entry.childId !== childId) return null;
      const family = families.get(entry.uid);
      const childRecord = family?.children.find((c) => c.id === entry.childId) ?? null;
      const agenda = family?.agenda.get(entry.childId) ?? null;
      return { ...entry, child: childRecord, agenda };
    },
    reset() {
      users.clear();
      families.clear();
      presets.clear();
      handoffs.clear();
      sessionTokens.clear();
      settings.handoffTtlMs = handoffTtlMs;
    },
    counts: () => ({
      users: users.size,
      families: families.size,
      handoff_codes: handoffs.size,
      session_tokens: sessionTokens.size,
    }),
  };
}
