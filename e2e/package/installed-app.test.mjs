// @ts-check
// The installed app: the Debian package unpacked into a scratch root (dpkg-deb -x, no system-wide install)
// runs from there. The menu entry's Exec and Icon resolve inside the tree, --version answers, the login
// screen paints under Xvfb, the window carries the class the menu entry names, the log goes to the state
// folder, and a second start brings the running window to the front and exits 0.
// usage: KORVIK_DEB=out/package/local/korvik-desktop_0.1.1_amd64.deb node --test e2e/package/
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { screenshotDisplay, startDisplay } from '../harness/display.mjs';
import { startKeyring } from '../harness/keyring.mjs';
import { createRunDir } from '../harness/paths.mjs';
import { ProcessSet } from '../harness/processes.mjs';
import { waitFor } from '../harness/wait.mjs';
import { appCapabilities, startWebDriver } from '../harness/webdriver.mjs';

const run = promisify(execFile);
const APP_ID = 'app.korvik.desktop';
const deb = process.env.KORVIK_DEB;

/** The keys of the [Desktop Entry] group. */
function readDesktopEntry(file) {
  const entry = {};
  let inGroup = false;
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('[')) inGroup = line.trim() === '[Desktop Entry]';
    else if (inGroup && line.includes('=')) entry[line.slice(0, line.indexOf('='))] = line.slice(line.indexOf('=') + 1);
  }
  return entry;
}

/** Width and height from a PNG's IHDR chunk. */
function pngSize(file) {
  const head = readFileSync(file).subarray(0, 24);
  assert.equal(head.subarray(1, 4).toString(), 'PNG', `${file} no es PNG`);
  return [head.readUInt32BE(16), head.readUInt32BE(20)];
}

/** Runs the program and answers { code, stdout, stderr } (never throws on a non-zero exit). */
function runProgram(binary, args, env) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 30_000);
    child.on('close', (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

async function activeWindow(env) {
  try {
    return (await run('xdotool', ['getactivewindow'], { env })).stdout.trim();
  } catch {
    return '';
  }
}

async function windowsNamed(env, name) {
  try {
    const { stdout } = await run('xdotool', ['search', '--name', `^${name}$`], { env });
    return stdout.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

test(
  'the installed app',
  { skip: !deb && 'define KORVIK_DEB con la ruta del paquete', timeout: 300_000 },
  async (t) => {
    const runDir = createRunDir();
    t.diagnostic(`artefactos en ${runDir}`);
    const root = join(runDir, 'root');
    mkdirSync(root);
    await run('dpkg-deb', ['-x', /** @type {string} */ (deb), root]);
    const binary = join(root, 'usr', 'bin', 'korvik-desktop');
    const desktopFile = join(root, 'usr', 'share', 'applications', `${APP_ID}.desktop`);

    await t.test("the menu entry's Exec and Icon resolve inside the unpacked tree", () => {
      const entry = readDesktopEntry(desktopFile);
      const program = entry.Exec.split(/\s+/)[0];
      const resolved = program.startsWith('/') ? join(root, program) : join(root, 'usr', 'bin', program);
      assert.ok(existsSync(resolved), `Exec=${entry.Exec} no está en ${root}/usr/bin`);
      assert.ok(statSync(resolved).mode & 0o111, `${resolved} no es ejecutable`);

      const hicolor = join(root, 'usr', 'share', 'icons', 'hicolor');
      const sizes = readdirSync(hicolor).filter((d) => existsSync(join(hicolor, d, 'apps', `${entry.Icon}.png`)));
      assert.deepEqual(
        sizes.sort((a, b) => parseInt(a) - parseInt(b)),
        ['16x16', '24x24', '32x32', '48x48', '64x64', '128x128', '256x256', '512x512'],
      );
      for (const size of sizes) {
        const n = parseInt(size);
        assert.deepEqual(pngSize(join(hicolor, size, 'apps', `${entry.Icon}.png`)), [n, n], size);
      }
      assert.ok(existsSync(join(hicolor, 'scalable', 'apps', `${entry.Icon}.svg`)));

      const metainfo = readFileSync(join(root, 'usr', 'share', 'metainfo', `${APP_ID}.metainfo.xml`), 'utf8');
      assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
      assert.match(metainfo, /<release version="0\.1\.1"/);
      assert.equal(entry.StartupWMClass, APP_ID);
    });

    await t.test('--version, --help and an unknown option answer', async () => {
      const version = await runProgram(binary, ['--version'], { PATH: process.env.PATH });
      assert.deepEqual([version.code, version.stdout], [0, 'Korvik Desktop 0.1.1\n']);
      const help = await runProgram(binary, ['--help'], { PATH: process.env.PATH });
      assert.equal(help.code, 0);
      assert.match(help.stdout, /^Uso: korvik-desktop \[OPCIÓN\]/);
      const unknown = await runProgram(binary, ['--pantalla-completa'], { PATH: process.env.PATH });
      assert.equal(unknown.code, 2);
      assert.match(unknown.stderr, /opción desconocida: «--pantalla-completa»/);
    });

    const processes = new ProcessSet({ logDir: runDir });
    try {
      const display = await startDisplay(processes);
      const keyring = await startKeyring(processes, { runDir, baseEnv: { ...process.env, ...display.env } });
      const state = join(runDir, 'state');
      const env = {
        ...process.env,
        ...display.env,
        ...keyring.env,
        HOME: join(runDir, 'home'),
        XDG_STATE_HOME: state,
        NO_COLOR: '1',
      };
      mkdirSync(env.HOME, { recursive: true });

      await t.test('under Xvfb the login screen paints', async () => {
        const driver = await startWebDriver(processes, { env });
        await driver.client.newSession(appCapabilities(binary));
        try {
          const button = await driver.client.waitForElement('xpath', "//button[contains(., 'Continuar con Google')]", {
            timeoutMs: 60_000,
          });
          assert.ok(button);
          await driver.client.screenshot(join(runDir, 'inicio-sesion.png'));
        } finally {
          await driver.client.deleteSession();
          await processes.stop(driver.process);
        }
      });

      await t.test(
        'started from the menu: one window of the entry class paints, logs to the state folder, and a second start raises it',
        async () => {
          const first = processes.start('korvik-desktop', binary, [], { env });
          const [window] = await waitFor(
            async () => {
              const found = await windowsNamed(env, 'Korvik — Tu tutor IA');
              return found.length ? found : null;
            },
            { timeoutMs: 60_000, what: 'la ventana de Korvik' },
          );
          // The window's class is the one the menu entry names (StartupWMClass).
          const { stdout: wmClass } = await run('xprop', ['-id', window, 'WM_CLASS'], { env });
          assert.match(wmClass, /= "app\.korvik\.desktop", "App\.korvik\.desktop"$/m);

          // The window paints: its picture has many colours (a blank or black window has one or two).
          await waitFor(
            async () => {
              const { stdout } = await run(
                'sh',
                ['-c', `import -display "$DISPLAY" -window ${window} png:- | identify -format %k -`],
                { env },
              );
              return Number(stdout) > 64;
            },
            { timeoutMs: 60_000, what: 'que la ventana se pinte' },
          );
          await screenshotDisplay(display.display, join(runDir, 'pantalla.png'));

          const log = join(state, 'korvik-desktop', 'logs', 'korvik-desktop.log');
          await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes('arrancando'), {
            what: 'el archivo de registro',
          });
          assert.ok(!readFileSync(log, 'utf8').includes('\u001b['), 'el archivo de registro no lleva colores');
          assert.equal(first.child.exitCode, null);

          // Another window takes the focus; a second start brings Korvik back to the front and exits 0.
          processes.start('xmessage', 'xmessage', ['-center', 'otra ventana'], { env });
          await waitFor(
            async () => {
              const active = await activeWindow(env);
              return active !== '' && active !== window;
            },
            { what: 'otra ventana al frente' },
          );
          const second = await runProgram(binary, [], env);
          assert.equal(second.code, 0, second.stderr);
          assert.match(second.stdout, /Korvik ya está abierto: su ventana pasa al frente/);
          await waitFor(async () => (await activeWindow(env)) === window, {
            timeoutMs: 10_000,
            what: 'Korvik al frente',
          });
          assert.deepEqual(await windowsNamed(env, 'Korvik — Tu tutor IA'), [window]);
          assert.equal(first.child.exitCode, null, 'la primera instancia sigue corriendo');
        },
      );
    } finally {
      await processes.stopAll();
    }
  },
);
