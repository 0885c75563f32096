// @ts-check
// The stand-ins and the Auth emulator as processes of the world, started through their own entry
// points and considered ready when they print their ready lines.
import { join } from 'node:path';
import { STANDINS_SRC } from './paths.mjs';
import { freePort } from './wait.mjs';

/**
 * @param {import('./processes.mjs').ProcessSet} processes
 * @param {{ port?: number, env?: NodeJS.ProcessEnv, timeoutMs?: number }} [options]
 */
export async function startEmulator(processes, { port, env = process.env, timeoutMs = 120_000 } = {}) {
  const args = [
    join(STANDINS_SRC, 'emulator.js'),
    '--port',
    String(port),
    '--hub-port',
    String(await freePort()),
    '--logging-port',
    String(await freePort()),
  ];
  const proc = processes.start('auth-emulator', process.execPath, args, {
    env,
    readyLine: /Emulador de Firebase Auth listo en (\S+)/,
    readyTimeoutMs: timeoutMs,
  });
  const [, url] = await proc.ready;
  return { url, process: proc };
}

/**
 * @param {import('./processes.mjs').ProcessSet} processes
 * @param {{ googlePort?: number, tutoringPort?: number, env?: NodeJS.ProcessEnv, extraArgs?: string[],
 *   timeoutMs?: number }} [options]
 */
export async function startStandins(
  processes,
  { googlePort, tutoringPort, env = process.env, extraArgs = [], timeoutMs = 30_000 } = {},
) {
  const args = [
    join(STANDINS_SRC, 'main.js'),
    '--google-port',
    String(googlePort),
    '--tutoring-port',
    String(tutoringPort),
    ...extraArgs,
  ];
  const proc = processes.start('standins', process.execPath, args, {
    env,
    readyLine: /Sustitutos listos: google=(\S+) tutoria=(\S+)/,
    readyTimeoutMs: timeoutMs,
  });
  const [, google, tutoring] = await proc.ready;
  return { google, tutoring, process: proc };
}
