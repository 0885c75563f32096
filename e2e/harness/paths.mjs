// @ts-check
// Where things are: the repository, the app binary, and the per-run output folder.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const APP_BINARY = process.env.KORVIK_APP_BINARY || join(REPO_ROOT, 'build', 'host', 'korvik-desktop');
export const STANDINS_SRC = join(REPO_ROOT, 'standins', 'src');

/** test-output/e2e/<timestamp>/ (with a suffix when two runs start in the same millisecond). */
export function createRunDir(root = join(REPO_ROOT, 'test-output', 'e2e')) {
  const stamp = new Date().toISOString().replace(/[:.]/g, '-');
  mkdirSync(root, { recursive: true });
  for (let n = 0; ; n += 1) {
    const dir = join(root, n ? `${stamp}-${n}` : stamp);
    try {
      mkdirSync(dir);
      return dir;
    } catch (err) {
      if (err.code !== 'EEXIST') throw err;
    }
  }
}
