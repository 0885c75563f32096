// @ts-check
// A headless stand-in for the user's default browser: it loads a URL and follows redirects, but only
// on the loopback interface (the stand-ins and the app's loopback receiver), so a test can never send
// traffic elsewhere. On the Google stand-in's authorization page it asks for auto-approval with the
// chosen sample account.
import { appendFileSync, chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);
export const FAKE_BROWSER = fileURLToPath(new URL('./fake-browser.mjs', import.meta.url));
export const DEFAULT_ACCOUNT = 'laura.gomez@example.com';

/** Loads `url` following up to 10 redirects; answers the list of hops { url, status }. */
/**
 * @param {string} url
 * @param {{ account?: string, log?: (line: string) => void }} [options]
 */
export async function visit(url, { account = DEFAULT_ACCOUNT, log = () => {} } = {}) {
  const hops = [];
  let current = new URL(url);
  for (let i = 0; i < 10; i += 1) {
    if (!['http:', 'https:'].includes(current.protocol) || !LOOPBACK_HOSTS.has(current.hostname)) {
      log(`no se visita (fuera de loopback): ${current.href}`);
      hops.push({ url: current.href, status: null });
      return hops;
    }
    if (current.pathname === '/o/oauth2/v2/auth' && account && !current.searchParams.has('korvik_auto_approve')) {
      current.searchParams.set('korvik_auto_approve', account);
    }
    const res = await fetch(current, { redirect: 'manual', signal: AbortSignal.timeout(15_000) });
    await res.arrayBuffer();
    hops.push({ url: current.href, status: res.status });
    log(`${res.status} ${current.href}`);
    const location = res.headers.get('location');
    if (res.status < 300 || res.status >= 400 || !location) return hops;
    current = new URL(location, current);
  }
  throw new Error('Demasiadas redirecciones');
}

/**
 * Makes the fake browser the default handler for http(s) in a private XDG configuration (what GIO and
 * xdg-open consult) and through BROWSER. Answers the environment variables to add.
 */
export function installFakeBrowser({ dataHome, configHome, logFile, account = DEFAULT_ACCOUNT }) {
  mkdirSync(join(dataHome, 'applications'), { recursive: true });
  mkdirSync(configHome, { recursive: true });
  chmodSync(FAKE_BROWSER, 0o755);
  writeFileSync(
    join(dataHome, 'applications', 'korvik-e2e-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Navegador de pruebas de Korvik',
      `Exec=${process.execPath} ${FAKE_BROWSER} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  const mime = [
    '[Default Applications]',
    ...['x-scheme-handler/http', 'x-scheme-handler/https', 'text/html'].map((m) => `${m}=korvik-e2e-browser.desktop`),
    '',
  ].join('\n');
  writeFileSync(join(configHome, 'mimeapps.list'), mime);
  return { BROWSER: FAKE_BROWSER, KORVIK_E2E_BROWSER_LOG: logFile, KORVIK_E2E_GOOGLE_ACCOUNT: account };
}

export function browserLogger(file) {
  return (line) => {
    if (file) appendFileSync(file, `${new Date().toISOString()} ${line}\n`);
  };
}
