#!/usr/bin/env node
// Writes host/fuzz/expected/{url,utf8}.json: what Node's WHATWG URL and TextDecoder make of every file of the
// url and utf8 corpora. The host's expectations test reads the same corpus files and must give the same
// answers, so the corpora double as a differential check against a second implementation of each standard.
// Run after adding corpus files: node host/fuzz/tools/expect.mjs
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const fuzzDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const decoder = new TextDecoder('utf-8', { fatal: false, ignoreBOM: true });

/** @param {string} input @param {string} [base] @returns {string | null} */
function parseHref(input, base) {
  try {
    return new URL(input, base).href;
  } catch {
    return null;
  }
}

/** @param {string} target @param {(bytes: Buffer) => Record<string, unknown>} expect */
function write(target, expect) {
  const corpus = join(fuzzDir, 'corpus', target);
  /** @type {Record<string, unknown>} */
  const entries = {};
  for (const name of readdirSync(corpus).sort()) {
    const bytes = readFileSync(join(corpus, name));
    entries[name] = { input: bytes.toString('hex'), ...expect(bytes) };
  }
  writeFileSync(join(fuzzDir, 'expected', `${target}.json`), `${JSON.stringify(entries, null, 1)}\n`);
}

// The url harness's split: the bytes up to the first NUL are a relative reference, the rest the base.
write('url', (bytes) => {
  const nul = bytes.indexOf(0);
  const relative = decoder.decode(nul < 0 ? bytes : bytes.subarray(0, nul));
  const absolute = decoder.decode(nul < 0 ? Buffer.alloc(0) : bytes.subarray(nul + 1));
  const base = parseHref(absolute);
  return { base, joined: base === null ? parseHref(relative) : parseHref(relative, base) };
});

write('utf8', (bytes) => ({ decoded: Buffer.from(decoder.decode(bytes), 'utf8').toString('hex') }));
