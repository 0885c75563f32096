#!/usr/bin/env node
// @ts-check
// Called by the desktop (GIO, xdg-open or $BROWSER) to "open" a URL during end-to-end runs.
//
// While the file "<browser log>.silent-first" exists, a sign-in URL is preceded by a local client that connects
// to the app's loopback receiver and never says a word (a stray probe); it is let go once the visit is over.
import { existsSync } from 'node:fs';
import { connect } from 'node:net';
import { browserLogger, visit } from './browser.mjs';

const log = browserLogger(process.env.KORVIK_E2E_BROWSER_LOG);
const url = process.argv[2];
if (!url) {
  log('llamado sin URL');
  process.exit(0);
}

/** A silent TCP client on the port of `url`'s redirect_uri, connected (plus a moment for the accept), or null. */
async function silentClient(address) {
  const marker = process.env.KORVIK_E2E_BROWSER_LOG && `${process.env.KORVIK_E2E_BROWSER_LOG}.silent-first`;
  if (!marker || !existsSync(marker)) return null;
  const redirect = new URL(address).searchParams.get('redirect_uri');
  if (!redirect) return null;
  const { hostname, port } = new URL(redirect);
  const socket = connect({ host: hostname.replace(/^\[|\]$/g, ''), port: Number(port) });
  socket.on('error', (err) => log(`cliente silencioso: ${err.message}`));
  await new Promise((resolvePromise) => socket.once('connect', resolvePromise).once('error', resolvePromise));
  log(`cliente silencioso conectado al puerto ${port}`);
  await new Promise((resolvePromise) => setTimeout(resolvePromise, 300));
  return socket;
}

let silent = null;
try {
  log(`abrir ${url}`);
  silent = await silentClient(url);
  await visit(url, { account: process.env.KORVIK_E2E_GOOGLE_ACCOUNT || undefined, log });
} catch (err) {
  log(`falló: ${err.message}`);
  process.exitCode = 1;
} finally {
  silent?.destroy();
}
