import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// The build profile (profiles/<name>.json) decides every host the UI talks to.
const profileName = process.env.KORVIK_PROFILE ?? 'local';
const profile = JSON.parse(readFileSync(resolve(__dirname, '../profiles', `${profileName}.json`), 'utf8'));

export default defineConfig({
  root: __dirname,
  base: '/',
  define: {
    __KORVIK_PROFILE__: JSON.stringify(profile),
  },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  build: {
    outDir: resolve(__dirname, '../dist'),
    emptyOutDir: true,
    assetsDir: 'assets',
    // One script and one stylesheet: the host's asset table serves a fixed, small set of files.
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: { output: { inlineDynamicImports: true } },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
