// @ts-check
// A production build has the switches meant for development and tests compiled out: --automation is an
// unknown option, and the environment variables that would unlock kid-safe mode, redirect the realtime link or
// copy the page's console are not even named in the program.
// usage: KORVIK_PRODUCTION_DEB=out/package/production/korvik-desktop_0.1.1_amd64.deb node --test e2e/package/
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { createRunDir } from '../harness/paths.mjs';

const run = promisify(execFile);
const deb = process.env.KORVIK_PRODUCTION_DEB;
const DEVELOPMENT_VARIABLES = ['KORVIK_ALLOW_KID_SAFE_OFF', 'KORVIK_WS_URL', 'KORVIK_WEB_CONSOLE'];

test(
  'the production build has no development switches',
  { skip: !deb && 'define KORVIK_PRODUCTION_DEB con la ruta del paquete' },
  async (t) => {
    const root = join(createRunDir(), 'root');
    mkdirSync(root);
    await run('dpkg-deb', ['-x', /** @type {string} */ (deb), root]);
    const binary = join(root, 'usr', 'bin', 'korvik-desktop');

    await t.test('--automation is an unknown option and --help does not offer it', () => {
      const automation = spawnSync(binary, ['--automation'], { encoding: 'utf8', env: { PATH: process.env.PATH } });
      assert.equal(automation.status, 2);
      assert.match(automation.stderr, /opción desconocida: «--automation»/);
      const help = spawnSync(binary, ['--help'], { encoding: 'utf8', env: { PATH: process.env.PATH } });
      assert.equal(help.status, 0);
      assert.doesNotMatch(help.stdout, /automation/);
    });

    await t.test('no development variable is read: their names are not in the program', () => {
      const program = readFileSync(binary);
      for (const name of DEVELOPMENT_VARIABLES) assert.equal(program.indexOf(name), -1, `${name} está en el programa`);
    });

    await t.test(
      'the same check finds them in a development build',
      { skip: !process.env.KORVIK_DEB && 'sin paquete local' },
      async () => {
        const localRoot = join(root, '..', 'local-root');
        mkdirSync(localRoot);
        await run('dpkg-deb', ['-x', String(process.env.KORVIK_DEB), localRoot]);
        const program = readFileSync(join(localRoot, 'usr', 'bin', 'korvik-desktop'));
        for (const name of DEVELOPMENT_VARIABLES)
          assert.notEqual(program.indexOf(name), -1, `${name} falta en la compilación local`);
      },
    );
  },
);
