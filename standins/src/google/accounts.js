// @ts-check
// The two Google accounts offered on the account-choice page. Their e-mail addresses select the
// sample family that the tutoring stand-in serves to the signed-in parent.
export const SAMPLE_PARENT_ACCOUNTS = Object.freeze([
  Object.freeze({
    sub: '104857600000000000001',
    email: 'laura.gomez@example.com',
    name: 'Laura Gómez',
    given_name: 'Laura',
    family_name: 'Gómez',
  }),
  Object.freeze({
    sub: '104857600000000000002',
    email: 'andres.rojas@example.com',
    name: 'Andrés Rojas',
    given_name: 'Andrés',
    family_name: 'Rojas',
  }),
]);

/** @typedef {{ deny?: boolean, account?: typeof SAMPLE_PARENT_ACCOUNTS[number] }} AutoApprove */

/**
 * Resolves an auto-approve setting: "deny" refuses, an e-mail or index picks that account, any
 * other truthy word ("1", "true", "si") picks the first account, and an empty value means "ask".
 * @param {unknown} value
 * @returns {AutoApprove | null}
 */
export function resolveAutoApprove(value) {
  if (value === undefined || value === null) return null;
  const text = String(value).trim().toLowerCase();
  if (text === '' || ['0', 'false', 'no', 'off'].includes(text)) return null;
  if (text === 'deny' || text === 'denegar') return { deny: true };
  const byEmail = SAMPLE_PARENT_ACCOUNTS.find((a) => a.email === text);
  if (byEmail) return { account: byEmail };
  if (/^account-\d+$/.test(text)) {
    const account = SAMPLE_PARENT_ACCOUNTS[Number(text.slice(8))];
    if (account) return { account };
  }
  return { account: SAMPLE_PARENT_ACCOUNTS[0] };
}
