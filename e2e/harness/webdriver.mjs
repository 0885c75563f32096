// @ts-check
// WebKitWebDriver and a small W3C WebDriver client over fetch: sessions, scripts, elements,
// screenshots. Errors are values thrown as WebDriverError carrying the W3C error code.
import { writeFile } from 'node:fs/promises';
import { waitFor, freePort } from './wait.mjs';

export const WEBKIT_WEBDRIVER = '/usr/bin/WebKitWebDriver';
export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
/** W3C key values of the modifier keys. */
export const KEYS = {
  Control: '\uE009',
  Alt: '\uE00A',
  Shift: '\uE008',
  Meta: '\uE03D',
  Escape: '\uE00C',
  Tab: '\uE004',
  F4: '\uE034',
  F11: '\uE03B',
  Enter: '\uE007',
  Space: '\uE00D',
  End: '\uE010',
  Home: '\uE011',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
};

export class WebDriverError extends Error {
  constructor(status, error, message) {
    super(`WebDriver ${status} ${error}: ${message}`);
    this.status = status;
    this.error = error;
  }
}

/** The capabilities that make WebKitWebDriver launch the app binary in automation mode. */
export function appCapabilities(binary, args = ['--automation']) {
  return { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } } };
}

export class WebDriverClient {
  constructor(baseUrl, { timeoutMs = 60_000 } = {}) {
    this.baseUrl = baseUrl.replace(/\/$/, '');
    this.timeoutMs = timeoutMs;
    this.sessionId = null;
  }

  async command(method, path, body) {
    const res = await fetch(`${this.baseUrl}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(this.timeoutMs),
    });
    const text = await res.text();
    let payload;
    try {
      payload = JSON.parse(text);
    } catch {
      throw new WebDriverError(res.status, 'invalid response', text.slice(0, 200));
    }
    if (!res.ok || (payload.value && typeof payload.value === 'object' && 'error' in payload.value)) {
      throw new WebDriverError(
        res.status,
        payload.value?.error ?? 'unknown error',
        payload.value?.message ?? text.slice(0, 200),
      );
    }
    return payload.value;
  }

  #session(path) {
    if (!this.sessionId) throw new Error('No hay sesión de WebDriver abierta');
    return `/session/${this.sessionId}${path}`;
  }

  status() {
    return this.command('GET', '/status');
  }

  async newSession(capabilities) {
    const value = await this.command('POST', '/session', capabilities);
    this.sessionId = value.sessionId;
    return value;
  }

  async deleteSession() {
    if (!this.sessionId) return;
    const id = this.sessionId;
    this.sessionId = null;
    await this.command('DELETE', `/session/${id}`);
  }

  /** Runs a function body synchronously in the page: `return ...` gives the result. */
  executeScript(script, args = []) {
    return this.command('POST', this.#session('/execute/sync'), { script, args });
  }

  /** Runs an asynchronous function body; the last argument is the callback that finishes it. */
  executeAsyncScript(script, args = []) {
    return this.command('POST', this.#session('/execute/async'), { script, args });
  }

  /** Awaits a promise-returning expression in the page and answers its value, or throws its error. */
  async evaluate(expression, args = []) {
    const result = await this.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expression})).then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
      args,
    );
    if (!result.ok) throw new Error(result.error);
    return result.value;
  }

  async findElement(using, value) {
    const found = await this.command('POST', this.#session('/element'), { using, value });
    return found[ELEMENT_KEY];
  }

  async findElements(using, value) {
    const found = await this.command('POST', this.#session('/elements'), { using, value });
    return found.map((e) => e[ELEMENT_KEY]);
  }

  click(elementId) {
    return this.command('POST', this.#session(`/element/${elementId}/click`), {});
  }

  clear(elementId) {
    return this.command('POST', this.#session(`/element/${elementId}/clear`), {});
  }

  sendKeys(elementId, text) {
    return this.command('POST', this.#session(`/element/${elementId}/value`), { text });
  }

  elementText(elementId) {
    return this.command('GET', this.#session(`/element/${elementId}/text`));
  }

  title() {
    return this.command('GET', this.#session('/title'));
  }

  currentUrl() {
    return this.command('GET', this.#session('/url'));
  }

  setTimeouts(timeouts) {
    return this.command('POST', this.#session('/timeouts'), timeouts);
  }

  /** A PNG of the window; written to `file` when given. */
  async screenshot(file) {
    const png = Buffer.from(await this.command('GET', this.#session('/screenshot')), 'base64');
    if (file) await writeFile(file, png);
    return png;
  }

  /** W3C input actions (pointer, key, wheel sources); released afterwards by releaseActions. */
  performActions(actions) {
    return this.command('POST', this.#session('/actions'), { actions });
  }

  releaseActions() {
    return this.command('DELETE', this.#session('/actions'));
  }

  /** Mouse button held down on the element's centre for `ms`, then released. */
  async pressAndHold(elementId, ms) {
    await this.performActions([
      {
        type: 'pointer',
        id: 'raton',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', duration: 0, origin: { [ELEMENT_KEY]: elementId }, x: 0, y: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pause', duration: ms },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
    await this.releaseActions();
  }

  /** Presses a chord: every key down in order, then up in reverse (W3C key values, e.g. '\uE009' for Control). */
  async pressKeys(keys) {
    const down = keys.map((value) => ({ type: 'keyDown', value }));
    const up = [...keys].reverse().map((value) => ({ type: 'keyUp', value }));
    await this.performActions([{ type: 'key', id: 'teclado', actions: [...down, ...up] }]);
    await this.releaseActions();
  }

  /** Waits for an element, retrying "no such element" until the deadline. */
  waitForElement(using, value, { timeoutMs = 20_000 } = {}) {
    return waitFor(
      async () => {
        try {
          return await this.findElement(using, value);
        } catch (err) {
          if (err instanceof WebDriverError && err.error === 'no such element') return null;
          throw err;
        }
      },
      { timeoutMs, what: `el elemento ${value}` },
    );
  }
}

/** Starts WebKitWebDriver on a free port with the world's environment; answers { url, client, process }. */
/**
 * @param {import('./processes.mjs').ProcessSet} processes
 * @param {{ env?: NodeJS.ProcessEnv, port?: number, binary?: string, timeoutMs?: number }} [options]
 */
export async function startWebDriver(processes, { env, port, binary = WEBKIT_WEBDRIVER, timeoutMs = 20_000 } = {}) {
  const chosen = port ?? (await freePort());
  const proc = processes.start('webkitwebdriver', binary, [`--port=${chosen}`], { env });
  const url = `http://127.0.0.1:${chosen}`;
  const client = new WebDriverClient(url);
  await waitFor(
    async () => {
      if (proc.child.exitCode !== null) throw new Error('WebKitWebDriver terminó; ver webkitwebdriver.log');
      return (await client.status()).ready !== undefined;
    },
    { timeoutMs, what: 'WebKitWebDriver' },
  );
  return { url, client, process: proc };
}
