/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const here = import.meta.dirname;

// The build profile (profiles/<name>.json) decides every host the UI talks to. A release build reads a filled
// copy of it (KORVIK_PROFILE_FILE) and builds into its own folder (KORVIK_DIST_DIR); see scripts/package.
const profileName = process.env.KORVIK_PROFILE ?? 'local';
const profileFile = process.env.KORVIK_PROFILE_FILE || resolve(here, '../profiles', `${profileName}.json`);
const profile = JSON.parse(readFileSync(profileFile, 'utf8'));
const outDir = process.env.KORVIK_DIST_DIR || resolve(here, '../dist');

export default defineConfig({
  root: here,
  base: '/',
  define: {
    __KORVIK_PROFILE__: JSON.stringify(profile),
  },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir: 'assets',
    // One entry script and one stylesheet; modules loaded on first need (the identity library) are chunks of
    // their own under assets/, packed into the host's asset table like every file of dist/.
    cssCodeSplit: false,
    modulePreload: false,
    // Entry script and stylesheet are both named index-<hash>; a lazy chunk is named after its module.
    rollupOptions: {
      output: { assetFileNames: 'assets/index-[hash][extname]', chunkFileNames: 'assets/[name]-[hash].js' },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
  },
});
