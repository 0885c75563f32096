#!/usr/bin/env node
// @ts-check
// Runs the official Firebase Auth emulator (firebase-tools, project "demo-korvik") on 127.0.0.1 and
// prints "Emulador de Firebase Auth listo en http://127.0.0.1:<port>" once it answers.
//
//   node standins/src/emulator.js [--port N] [--hub-port N] [--logging-port N]
//
// The emulator runs from a private temporary folder (its debug log, its hub locator file and its
// configuration land there) with every update check and download switched off: a "demo-" project
// needs no network. SIGTERM/SIGINT shut it down and remove the folder.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { REPO_ROOT, loadProfile, parseFlags, portSetting } from './config.js';
import { stopOnSignals } from './lifecycle.js';
import { createLogger } from './log.js';

const READY_TIMEOUT_MS = 90_000;
const STOP_TIMEOUT_MS = 10_000;

export function emulatorConfig({ port, hubPort, loggingPort }) {
  const base = JSON.parse(readFileSync(resolve(REPO_ROOT, 'standins', 'firebase', 'firebase.json'), 'utf8'));
  base.emulators.auth.port = port;
  base.emulators.hub.port = hubPort;
  base.emulators.logging.port = loggingPort;
  return base;
}

/** Environment of the emulator: private home and temp folder, no update checks, no prompts. */
export function emulatorEnv(workDir, env = process.env) {
  const home = join(workDir, 'home');
  // firebase-tools' own settings: no usage reporting, and a fresh "message of the day" so that it does
  // not try to download one.
  mkdirSync(join(home, '.config', 'configstore'), { recursive: true });
  writeFileSync(
    join(home, '.config', 'configstore', 'firebase-tools.json'),
    JSON.stringify({ usage: false, motd: { fetched: Date.now() } }),
  );
  // Credentials of a real project never reach the emulator.
  const { FIREBASE_TOKEN: _token, GOOGLE_APPLICATION_CREDENTIALS: _credentials, ...rest } = env;
  return {
    ...rest,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    TMPDIR: workDir,
    NO_UPDATE_NOTIFIER: '1',
    FIREBASE_CLI_DISABLE_UPDATE_CHECK: 'true',
    CI: 'true',
    FORCE_COLOR: '0',
    NO_COLOR: '1',
  };
}

async function waitReady(url, child) {
  const deadline = Date.now() + READY_TIMEOUT_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`firebase-tools terminó con código ${child.exitCode}`);
    try {
      const answer = await fetch(url, { signal: AbortSignal.timeout(1000) });
      const body = await answer.json();
      if (body?.authEmulator?.ready) return;
    } catch {
      // not listening yet
    }
    await sleep(250);
  }
  throw new Error('El emulador no respondió a tiempo');
}

async function main() {
  const flags = parseFlags(process.argv.slice(2));
  const profile = loadProfile();
  const logger = createLogger('korvik_standins::emulador');
  const port = portSetting(
    flags.port ?? process.env.KORVIK_AUTH_EMULATOR_PORT,
    profile.standins.authEmulatorPort,
    'port',
  );
  const hubPort = portSetting(flags['hub-port'] ?? process.env.KORVIK_AUTH_EMULATOR_HUB_PORT, 4400, 'hub-port');
  const loggingPort = portSetting(
    flags['logging-port'] ?? process.env.KORVIK_AUTH_EMULATOR_LOGGING_PORT,
    4500,
    'logging-port',
  );
  const projectId = profile.firebase.projectId;

  const workDir = mkdtempSync(join(tmpdir(), 'korvik-auth-emulator-'));
  const configFile = join(workDir, 'firebase.json');
  writeFileSync(configFile, JSON.stringify(emulatorConfig({ port, hubPort, loggingPort }), null, 2));
  const firebaseBin = createRequire(import.meta.url).resolve('firebase-tools/lib/bin/firebase.js');

  // Same process group as this helper, so that stopping the group stops the emulator too.
  const child = spawn(
    process.execPath,
    [firebaseBin, 'emulators:start', '--only', 'auth', '--project', projectId, '--config', configFile],
    {
      cwd: workDir,
      env: emulatorEnv(workDir),
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  const relay = (stream) =>
    stream.on('data', (chunk) => process.stderr.write(chunk.toString().replace(/^(?=.)/gm, '[firebase] ')));
  relay(child.stdout);
  relay(child.stderr);

  let stopping = false;
  const exited = new Promise((resolvePromise) => child.on('exit', (code, signal) => resolvePromise({ code, signal })));
  exited.then(({ code, signal }) => {
    if (!stopping) {
      logger.error('El emulador terminó inesperadamente', { code, signal });
      rmSync(workDir, { recursive: true, force: true });
      process.exit(1);
    }
  });

  stopOnSignals(
    async () => {
      stopping = true;
      // A terminal's Ctrl-C or a group-wide SIGTERM reaches the emulator by itself; give it a moment
      // before signalling it, since a second SIGINT makes firebase-tools skip its clean shutdown.
      const within = (ms) => Promise.race([exited, sleep(ms).then(() => null)]);
      if (child.exitCode === null && child.signalCode === null && !(await within(1000))) {
        child.kill('SIGINT');
        if (!(await within(STOP_TIMEOUT_MS))) child.kill('SIGKILL');
      }
      rmSync(workDir, { recursive: true, force: true });
    },
    { logger },
  );

  await waitReady(`http://127.0.0.1:${port}/`, child);
  process.stdout.write(`Emulador de Firebase Auth listo en http://127.0.0.1:${port} (proyecto ${projectId})\n`);
}

main().catch((err) => {
  process.stderr.write(`No se pudo iniciar el emulador de Firebase Auth: ${err?.message ?? err}\n`);
  process.exit(1);
});
