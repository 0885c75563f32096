#!/usr/bin/env node
// @ts-check
// The end-to-end world: virtual display, virtual microphone, private keyring, the Auth emulator, the
// stand-ins and WebKitWebDriver, each optional, all stopped by process group.
//
// As a command, for test runs that join a running world:
//   node e2e/harness/world.mjs [--free-ports] [--cors-any] [--out DIR] [--webdriver] [--state FILE]
// starts the display, audio, keyring, emulator and stand-ins, prints "Mundo listo: ..." and stops everything
// on Ctrl-C or SIGTERM. (The demo starts only the services, through scripts/demo/standins.mjs.)
// --webdriver also starts WebKitWebDriver; --state writes the world's description (environment, addresses,
// driver, audio folder) as JSON, so that a test run can join this world instead of starting its own
// (e2e/test/app/join-world.mjs).
//   node e2e/harness/world.mjs --wait-ready [--timeout-ms N]
// waits until the emulator and the stand-ins answer on the profile's ports (exit 0), or fails (exit 1).
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { audioClient, startAudio } from './audio.mjs';
import { installFakeBrowser } from './browser.mjs';
import { startDisplay } from './display.mjs';
import { startKeyring } from './keyring.mjs';
import { REPO_ROOT, createRunDir } from './paths.mjs';
import { ProcessSet } from './processes.mjs';
import { startEmulator, startStandins } from './standins.mjs';
import { freePort, waitForHttp } from './wait.mjs';
import { WebDriverClient, startWebDriver } from './webdriver.mjs';

export function loadProfile() {
  return JSON.parse(readFileSync(join(REPO_ROOT, 'profiles', 'local.json'), 'utf8'));
}

/** Private HOME and XDG folders under the run folder, so nothing touches the user's own. */
function privateXdg(runDir) {
  const root = join(runDir, 'xdg');
  const dirs = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  // A downloads folder of its own, so a test can tell that nothing was saved there.
  mkdirSync(join(dirs.HOME, 'Descargas'), { recursive: true });
  writeFileSync(join(dirs.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Descargas"\n');
  return { ...dirs, KORVIK_E2E_PRIVATE_XDG: '1' };
}

/**
 * Starts the parts asked for. Options: runDir, display, audio, keyring, emulator, standins,
 * webdriver (booleans); ports: "profile" (the ports the app was built with) or "free";
 * standinsArgs; standinsEnv (e.g. KORVIK_VOICE_* settings); appEnv (added to the app's environment only);
 * account (the fake browser's choice).
 * Answers the world: { runDir, env, urls, audio, webdriver, processes, stop() }.
 */
export async function startWorld(options = {}) {
  const {
    runDir = createRunDir(),
    display = true,
    displaySize = '1600x1000x24',
    audio = true,
    keyring = true,
    emulator = true,
    standins = true,
    webdriver = false,
    ports = 'profile',
    standinsArgs = [],
    standinsEnv = {},
    appEnv = {},
    account,
  } = options;
  const profile = loadProfile();
  const processes = new ProcessSet({ logDir: runDir });
  const world = { runDir, processes, urls: {}, env: {}, profile };
  const baseEnv = { ...process.env, ...privateXdg(runDir), NO_COLOR: '1' };
  world.env = { ...privateXdg(runDir), NO_COLOR: '1' };
  world.stop = async () => {
    await processes.stopAll();
  };

  try {
    const pick = async (profilePort) => (ports === 'free' ? freePort() : profilePort);
    if (display) {
      const d = await startDisplay(processes, { baseEnv, size: displaySize });
      world.display = d.display;
      Object.assign(world.env, d.env);
    }
    if (audio) {
      world.audio = await startAudio(processes, { runDir, baseEnv });
      Object.assign(world.env, world.audio.env);
    }
    if (keyring) {
      const k = await startKeyring(processes, { runDir, baseEnv: { ...baseEnv, ...world.env } });
      Object.assign(world.env, k.env);
    }
    if (emulator) {
      const e = await startEmulator(processes, { port: await pick(profile.standins.authEmulatorPort) });
      world.urls.emulator = e.url;
    }
    if (standins) {
      const s = await startStandins(processes, {
        googlePort: await pick(profile.standins.googlePort),
        tutoringPort: await pick(profile.standins.tutoringPort),
        env: { ...process.env, ...standinsEnv },
        extraArgs: standinsArgs,
      });
      world.urls.google = s.google;
      world.urls.tutoring = s.tutoring;
    }
    Object.assign(
      world.env,
      installFakeBrowser({
        dataHome: world.env.XDG_DATA_HOME,
        configHome: world.env.XDG_CONFIG_HOME,
        logFile: join(runDir, 'browser.log'),
        account,
      }),
    );
    if (webdriver) {
      // The driver launches the app, which inherits this environment (appEnv: e.g. KORVIK_LOG).
      world.webdriver = await startWebDriver(processes, { env: { ...process.env, ...world.env, ...appEnv } });
    }
    return world;
  } catch (err) {
    await processes.stopAll();
    throw err;
  }
}

/** Waits until the emulator and both stand-ins answer on the ports of the build profile. */
export async function waitForWorld({ timeoutMs = 180_000 } = {}) {
  const { standins } = loadProfile();
  const base = 'http://127.0.0.1';
  await waitForHttp(`${base}:${standins.authEmulatorPort}/`, { timeoutMs, intervalMs: 500 });
  await waitForHttp(`${base}:${standins.googlePort}/__control/state`, { timeoutMs, intervalMs: 250 });
  await waitForHttp(`${base}:${standins.tutoringPort}/__control/state`, { timeoutMs, intervalMs: 250 });
}

/** What a process needs to join a running world (see --state). */
export function describeWorld(world) {
  return {
    runDir: world.runDir,
    env: world.env,
    urls: world.urls,
    display: world.display ?? null,
    webdriverUrl: world.webdriver?.url ?? null,
    audio: world.audio ? { dir: world.audio.dir, env: world.audio.env } : null,
  };
}

/** A world started elsewhere with --state FILE: same shape as startWorld's, and stop() leaves it running. */
export function joinWorld(stateFile) {
  const state = JSON.parse(readFileSync(stateFile, 'utf8'));
  const world = { ...state, profile: loadProfile(), stop: async () => {} };
  if (state.webdriverUrl)
    world.webdriver = { url: state.webdriverUrl, client: new WebDriverClient(state.webdriverUrl) };
  if (state.audio) world.audio = { ...state.audio, ...audioClient({ dir: state.audio.dir, env: state.audio.env }) };
  return world;
}

async function main() {
  const flags = new Set(process.argv.slice(2));
  const valueOf = (name) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : undefined;
  };
  if (flags.has('--wait-ready')) {
    await waitForWorld({ timeoutMs: Number(valueOf('--timeout-ms') ?? 180_000) });
    process.stdout.write('Sustitutos y emulador respondiendo.\n');
    return;
  }
  const outIndex = process.argv.indexOf('--out');
  const runDir =
    outIndex > 0
      ? (mkdirSync(process.argv[outIndex + 1], { recursive: true }), process.argv[outIndex + 1])
      : createRunDir(join(REPO_ROOT, 'test-output', 'world'));
  let world;
  let stopping = false;
  const stop = async (signal) => {
    if (stopping) return;
    stopping = true;
    process.stdout.write(`Señal ${signal}: deteniendo el mundo...\n`);
    await world?.stop();
    process.stdout.write('Mundo detenido.\n');
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  world = await startWorld({
    runDir,
    display: true,
    audio: true,
    keyring: true,
    ports: flags.has('--free-ports') ? 'free' : 'profile',
    standinsArgs: flags.has('--cors-any') ? ['--cors-any'] : [],
    webdriver: flags.has('--webdriver'),
  });
  if (stopping) return;
  const stateFile = valueOf('--state');
  if (stateFile) writeFileSync(stateFile, JSON.stringify(describeWorld(world), null, 2));
  const parts = Object.entries(world.urls).map(([k, v]) => `${k}=${v}`);
  if (world.display) parts.push(`display=${world.display}`);
  process.stdout.write(`Mundo listo: ${parts.join(' ')} registros=${runDir}\n`);
  process.stdout.write(
    `Variables para la app: ${Object.entries(world.env)
      .map(([k, v]) => `${k}=${v}`)
      .join(' ')}\n`,
  );
  process.stdout.write('Ctrl-C para detener.\n');
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  main().catch((err) => {
    process.stderr.write(`No se pudo iniciar el mundo: ${err?.message ?? err}\n`);
    process.exit(1);
  });
}
