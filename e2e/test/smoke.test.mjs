// @ts-check
// The whole world: display, microphone, keyring, Auth emulator, stand-ins (and the app through
// WebKitWebDriver when it has been built). A parent signs in through the stand-ins with a headless
// browser, and everything stops with no process left behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { screenshotDisplay } from '../harness/display.mjs';
import { APP_BINARY, createRunDir } from '../harness/paths.mjs';
import { groupAlive } from '../harness/processes.mjs';
import { signInThroughStandins } from '../harness/signin.mjs';
import { appCapabilities } from '../harness/webdriver.mjs';
import { startWorld } from '../harness/world.mjs';

const appBuilt = existsSync(APP_BINARY);

test('e2e smoke: the world starts, a parent signs in, and it all stops cleanly', { timeout: 600_000 }, async (t) => {
  const runDir = createRunDir();
  t.diagnostic(`artefactos en ${runDir}`);
  const world = await startWorld({ runDir, webdriver: appBuilt, ports: appBuilt ? 'profile' : 'free' });
  const pgids = world.processes.pgids;
  try {
    await t.test('sign-in through Google stand-in, loopback receiver, Auth emulator and tutoring service', async () => {
      const session = await signInThroughStandins({
        urls: world.urls,
        google: world.profile.google,
        apiKey: world.profile.firebase.apiKey,
        account: 'andres.rojas@example.com',
      });
      assert.equal(session.email, 'andres.rojas@example.com');
      assert.equal(session.displayName, 'Andrés Rojas');
      assert.equal(session.provisionStatus, 201);
      assert.deepEqual(
        session.hops.map((h) => h.status),
        [302, 200],
      );
      assert.match(session.hops[1].url, /^http:\/\/127\.0\.0\.1:\d+\/\?code=4%2F0A/);
      const children = await fetch(`${world.urls.tutoring}/api/v1/parents/me/children`, {
        headers: { Authorization: `Bearer ${session.idToken}` },
      });
      assert.deepEqual(
        (await children.json()).children.map((c) => c.name),
        ['Valentina Rojas'],
      );
    });

    await t.test('the virtual microphone carries speech', async () => {
      const recording = world.audio.record(3000);
      await world.audio.speak('Hola Korvik.');
      const pcm = await recording;
      let peak = 0;
      for (let i = 0; i + 1 < pcm.length; i += 2) peak = Math.max(peak, Math.abs(pcm.readInt16LE(i)));
      assert.ok(peak > 1000, `pico ${peak}`);
    });

    await t.test(
      'the app starts under WebDriver with its shell bridge',
      {
        skip:
          !appBuilt &&
          `no hay binario de la app en ${APP_BINARY}; se omite la parte de la app (compila el host primero)`,
      },
      async () => {
        const { client } = world.webdriver;
        await client.newSession(appCapabilities(APP_BINARY));
        try {
          const bridge = await client.executeScript("return typeof window.__KORVIK__ !== 'undefined'");
          assert.equal(bridge, true);
          assert.match(await client.title(), /Korvik/);
          await client.screenshot(join(runDir, 'app.png'));
          await screenshotDisplay(world.display, join(runDir, 'pantalla.png'));
        } finally {
          await client.deleteSession();
        }
      },
    );
  } finally {
    await world.stop();
  }
  assert.ok(pgids.length >= 6, `grupos iniciados: ${pgids.length}`);
  assert.deepEqual(
    pgids.filter((p) => groupAlive(p)),
    [],
    'ningún proceso queda vivo',
  );
});
