#!/usr/bin/env node
// @ts-check
// The demo's launcher of the outside services: the Auth emulator and the stand-ins (Google sign-in, tutoring
// service) on the build profile's ports, until Ctrl-C or SIGTERM. It uses the end-to-end harness as a library
// and starts nothing the demo does not need (no virtual display, microphone or keyring).
//   node scripts/demo/standins.mjs [--cors-any] [--free-ports] [--out DIR]
//   node scripts/demo/standins.mjs --wait-ready [--timeout-ms N]   waits until they answer (exit 0) or fails (1)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createRunDir, REPO_ROOT } from '../../e2e/harness/paths.mjs';
import { startWorld, waitForWorld } from '../../e2e/harness/world.mjs';

const args = process.argv.slice(2);
/** @param {string} name */
const valueOf = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

async function main() {
  if (args.includes('--wait-ready')) {
    await waitForWorld({ timeoutMs: Number(valueOf('--timeout-ms') ?? 180_000) });
    process.stdout.write('Sustitutos y emulador respondiendo.\n');
    return;
  }
  const out = valueOf('--out');
  const runDir = out
    ? (mkdirSync(out, { recursive: true }), out)
    : createRunDir(join(REPO_ROOT, 'test-output', 'demo'));
  /** @type {Awaited<ReturnType<typeof startWorld>> | undefined} */
  let world;
  let stopping = false;
  /** @param {string} signal */
  const stop = async (signal) => {
    if (stopping) return;
    stopping = true;
    process.stdout.write(`Señal ${signal}: deteniendo los sustitutos...\n`);
    await world?.stop();
    process.stdout.write('Sustitutos detenidos.\n');
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
  world = await startWorld({
    runDir,
    display: false,
    audio: false,
    keyring: false,
    ports: args.includes('--free-ports') ? 'free' : 'profile',
    standinsArgs: args.includes('--cors-any') ? ['--cors-any'] : [],
  });
  if (stopping) return;
  const parts = Object.entries(world.urls).map(([k, v]) => `${k}=${v}`);
  process.stdout.write(`Sustitutos listos: ${parts.join(' ')} registros=${runDir}\nCtrl-C para detener.\n`);
}

main().catch((err) => {
  process.stderr.write(`No se pudieron iniciar los sustitutos: ${err?.message ?? err}\n`);
  process.exit(1);
});
