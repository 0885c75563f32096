// @ts-check
// Finding elements the way a user (or a screen reader) names them: by role and accessible name. The
// name is computed in the page with a small subset of the accessible-name rules (aria-labelledby,
// aria-label, alt, label, text content without aria-hidden parts, title), which is what the UI uses.
import { ELEMENT_KEY, WebDriverError } from './webdriver.mjs';
import { waitFor } from './wait.mjs';

// Runs in the page: arguments[0] = role or null, arguments[1] = name or null, arguments[2] = 'exact' | 'contains'.
const FIND_SCRIPT = String.raw`
const [role, name, match] = arguments;
const norm = (s) => (s || '').replace(/\s+/g, ' ').trim();
const hidden = (el) => el.closest('[aria-hidden="true"]') !== null;
const textOf = (node) => {
  if (node.nodeType === 3) return node.textContent;
  if (node.nodeType !== 1) return '';
  const el = node;
  if (el.getAttribute('aria-hidden') === 'true') return '';
  if (el.tagName === 'IMG') return el.getAttribute('alt') || '';
  if (el.tagName === 'SCRIPT' || el.tagName === 'STYLE') return '';
  let out = '';
  for (const child of el.childNodes) out += textOf(child);
  return out;
};
const implicitRole = (el) => {
  const tag = el.tagName.toLowerCase();
  const type = (el.getAttribute('type') || '').toLowerCase();
  if (tag === 'button') return 'button';
  if (tag === 'a' && el.hasAttribute('href')) return 'link';
  if (/^h[1-6]$/.test(tag)) return 'heading';
  if (tag === 'textarea') return 'textbox';
  if (tag === 'input') {
    if (['button', 'submit', 'reset'].includes(type)) return 'button';
    if (type === 'radio') return 'radio';
    if (type === 'checkbox') return 'checkbox';
    if (['', 'text', 'search', 'email', 'tel', 'url', 'number'].includes(type)) return 'textbox';
  }
  if (tag === 'img') return 'img';
  if (tag === 'dialog') return 'dialog';
  if (tag === 'article') return 'article';
  if (tag === 'section' && (el.hasAttribute('aria-label') || el.hasAttribute('aria-labelledby'))) return 'region';
  if (tag === 'ul' || tag === 'ol') return 'list';
  if (tag === 'li') return 'listitem';
  if (tag === 'main') return 'main';
  return null;
};
const roleOf = (el) => (el.getAttribute('role') || '').split(/\s+/)[0] || implicitRole(el);
const nameOf = (el) => {
  const by = el.getAttribute('aria-labelledby');
  if (by) {
    const text = by.split(/\s+/).map((id) => { const t = document.getElementById(id); return t ? textOf(t) : ''; }).join(' ');
    if (norm(text)) return norm(text);
  }
  const label = el.getAttribute('aria-label');
  if (label && norm(label)) return norm(label);
  if (el.tagName === 'IMG') return norm(el.getAttribute('alt'));
  if (el.labels && el.labels.length) return norm([...el.labels].map(textOf).join(' '));
  const text = norm(textOf(el));
  if (text) return text;
  return norm(el.getAttribute('title') || el.getAttribute('placeholder'));
};
const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
const found = [];
for (const el of document.querySelectorAll('*')) {
  if (role && roleOf(el) !== role) continue;
  if (hidden(el) || !visible(el)) continue;
  if (name !== null) {
    const n = nameOf(el);
    if (match === 'contains' ? !n.includes(name) : n !== name) continue;
  }
  found.push(el);
}
return found;
`;

/**
 * Elements of `role` (null: any) whose accessible name is `name` (or contains it with { contains: true }).
 * @param {any} client
 * @param {string | null} role
 * @param {string | null} [name]
 * @param {{ contains?: boolean }} [options]
 */
export async function findAllByRole(client, role, name = null, { contains = false } = {}) {
  const found = await client.executeScript(FIND_SCRIPT, [role, name, contains ? 'contains' : 'exact']);
  return found.map((e) => e[ELEMENT_KEY]);
}

/** Waits for exactly one element of `role` named `name`; answers its id. */
export function waitForRole(client, role, name, { timeoutMs = 20_000, contains = false } = {}) {
  return waitFor(
    async () => {
      const found = await findAllByRole(client, role, name, { contains });
      if (found.length > 1) throw new Error(`${found.length} elementos ${role} «${name}»`);
      return found[0] ?? null;
    },
    { timeoutMs, what: `${role ?? 'elemento'} «${name}»` },
  );
}

/** Waits until the page's visible text contains `text` (string or RegExp); answers the whole text. */
export function waitForText(client, text, { timeoutMs = 20_000 } = {}) {
  return waitFor(
    async () => {
      const body = await client.executeScript('return document.body ? document.body.innerText : ""');
      return (typeof text === 'string' ? body.includes(text) : text.test(body)) ? body : null;
    },
    { timeoutMs, what: `el texto «${text}»` },
  );
}

/** Waits for the role/name and clicks it with a real (WebDriver) pointer click. */
export async function clickRole(client, role, name, options) {
  const id = await waitForRole(client, role, name, options);
  try {
    await client.click(id);
  } catch (err) {
    // A re-render between finding and clicking: find it again once.
    if (!(err instanceof WebDriverError) || err.error !== 'stale element reference') throw err;
    await client.click(await waitForRole(client, role, name, options));
  }
  return id;
}

/** True while an element of role/name is on screen. */
export async function hasRole(client, role, name, options) {
  return (await findAllByRole(client, role, name, options)).length > 0;
}
