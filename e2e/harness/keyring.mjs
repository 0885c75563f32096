// @ts-check
// A private session bus (dbus-daemon) with gnome-keyring-daemon serving the Secret Service on it; the
// login keyring is created and unlocked with a password read from standard input.
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { waitFor } from './wait.mjs';

const run = promisify(execFile);

async function nameHasOwner(env, name) {
  const { stdout } = await run(
    'dbus-send',
    [
      '--session',
      '--print-reply',
      '--dest=org.freedesktop.DBus',
      '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner',
      `string:${name}`,
    ],
    { env, timeout: 2000 },
  );
  return /boolean true/.test(stdout);
}

/** Answers { env, bus, keyring }; env holds DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_DATA_HOME. */
/**
 * @param {import('./processes.mjs').ProcessSet} processes
 * @param {{ runDir?: string, baseEnv?: NodeJS.ProcessEnv, password?: string, timeoutMs?: number }} [options]  runDir is required
 */
export async function startKeyring(
  processes,
  { runDir, baseEnv = process.env, password = 'korvik-e2e-llavero', timeoutMs = 20_000 } = {},
) {
  if (!password) throw new Error('El llavero necesita una contraseña no vacía');
  // The world's private XDG folders when it has them, else folders of our own under the run folder.
  const dir = join(/** @type {string} */ (runDir), 'keyring');
  const runtime = baseEnv.KORVIK_E2E_PRIVATE_XDG ? String(baseEnv.XDG_RUNTIME_DIR) : join(dir, 'runtime');
  const data = baseEnv.KORVIK_E2E_PRIVATE_XDG ? String(baseEnv.XDG_DATA_HOME) : join(dir, 'data');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  mkdirSync(data, { recursive: true });
  const address = `unix:path=${join(runtime, 'bus')}`;
  const env = { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime, XDG_DATA_HOME: data };
  const fullEnv = { ...baseEnv, ...env, HOME: baseEnv.KORVIK_E2E_PRIVATE_XDG ? baseEnv.HOME : dir };

  const bus = processes.start(
    'dbus-session',
    'dbus-daemon',
    ['--session', '--nofork', '--nopidfile', `--address=${address}`],
    { env: fullEnv },
  );
  await waitFor(() => nameHasOwner(fullEnv, 'org.freedesktop.DBus'), { timeoutMs, what: 'el bus de sesión privado' });

  const keyring = processes.start(
    'gnome-keyring',
    'gnome-keyring-daemon',
    ['--foreground', '--unlock', '--components=secrets'],
    {
      env: fullEnv,
      input: `${password}`,
    },
  );
  await waitFor(() => nameHasOwner(fullEnv, 'org.freedesktop.secrets'), { timeoutMs, what: 'gnome-keyring en el bus' });
  return { env, bus, keyring };
}
