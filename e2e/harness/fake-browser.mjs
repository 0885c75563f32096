#!/usr/bin/env node
// Called by the desktop (GIO, xdg-open or $BROWSER) to "open" a URL during end-to-end runs.
import { browserLogger, visit } from './browser.mjs';

const log = browserLogger(process.env.KORVIK_E2E_BROWSER_LOG);
const url = process.argv[2];
if (!url) {
  log('llamado sin URL');
  process.exit(0);
}
try {
  log(`abrir ${url}`);
  await visit(url, { account: process.env.KORVIK_E2E_GOOGLE_ACCOUNT || undefined, log });
} catch (err) {
  log(`falló: ${err.message}`);
  process.exit(1);
}
