// @ts-check
// The world's real parts one by one: display, microphone, keyring, WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startAudio } from '../harness/audio.mjs';
import { startDisplay, screenshotDisplay } from '../harness/display.mjs';
import { startKeyring } from '../harness/keyring.mjs';
import { ProcessSet, groupAlive } from '../harness/processes.mjs';
import { startWebDriver } from '../harness/webdriver.mjs';

const run = promisify(execFile);

function rms(pcm) {
  let sq = 0;
  const n = Math.floor(pcm.length / 2);
  for (let i = 0; i < n; i += 1) sq += pcm.readInt16LE(i * 2) ** 2;
  return n ? Math.sqrt(sq / n) : 0;
}

describe('world parts', () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'korvik-mundo-'));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test('Xvfb with openbox: a display that answers, a screenshot, nothing left after stop', async () => {
    const set = new ProcessSet({ logDir: dir });
    try {
      const { display, env } = await startDisplay(set);
      assert.match(display, /^:\d+$/);
      assert.equal(env.WEBKIT_DISABLE_DMABUF_RENDERER, '1');
      const { stdout } = await run('xdpyinfo', ['-display', display]);
      assert.match(stdout, /dimensions:\s+1280x800 pixels/);
      const png = await screenshotDisplay(display, join(dir, 'pantalla.png'));
      assert.ok(png.endsWith('.png'));
    } finally {
      const pgids = set.pgids;
      await set.stopAll();
      assert.ok(pgids.every((p) => !groupAlive(p)));
    }
  });

  test('PulseAudio: speech played into the sink is heard on the default source', async () => {
    const set = new ProcessSet({ logDir: dir });
    try {
      const audio = await startAudio(set, { runDir: dir });
      const { stdout } = await run('pactl', ['get-default-source'], { env: { ...process.env, ...audio.env } });
      assert.equal(stdout.trim(), 'korvik_mic');
      const silence = await audio.record(400);
      const recording = audio.record(4000);
      await audio.speak('Hola Korvik, son tres manzanas.');
      const heard = await recording;
      assert.ok(heard.length > 16000, `grabados ${heard.length} bytes`);
      assert.ok(rms(heard) > 300, `RMS de la voz ${rms(heard)}`);
      assert.ok(rms(silence) < 50, `RMS del silencio ${rms(silence)}`);
    } finally {
      await set.stopAll();
    }
  });

  test('keyring: a secret stored through the Secret Service comes back', async () => {
    const set = new ProcessSet({ logDir: dir });
    try {
      const { env } = await startKeyring(set, { runDir: dir });
      const fullEnv = { ...process.env, ...env };
      await new Promise((resolve, reject) => {
        const child = execFile(
          'secret-tool',
          ['store', '--label=Korvik prueba', 'service', 'korvik-e2e', 'account', 'sesion'],
          { env: fullEnv },
          (err) => (err ? reject(err) : resolve(undefined)),
        );
        child.stdin?.end('secreto-de-prueba');
      });
      const { stdout } = await run('secret-tool', ['lookup', 'service', 'korvik-e2e', 'account', 'sesion'], {
        env: fullEnv,
      });
      assert.equal(stdout, 'secreto-de-prueba');
    } finally {
      await set.stopAll();
    }
  });

  test('WebKitWebDriver starts on a free port and reports its status', async () => {
    const set = new ProcessSet({ logDir: dir });
    try {
      const { client } = await startWebDriver(set, { env: process.env });
      const status = await client.status();
      assert.equal(typeof status.ready, 'boolean');
    } finally {
      await set.stopAll();
    }
  });
});
