// @ts-check
// Settings of the stand-ins: the build profile supplies the ports, identifiers and secrets that the
// app was built with, and environment variables or command-line flags may override the ports so that
// tests can run several worlds side by side.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const LOOPBACK_HOST = '127.0.0.1';
export const APP_ORIGIN = 'korvik://localhost';

/** Reads the build profile (profiles/local.json unless KORVIK_PROFILE_FILE names another file). */
export function loadProfile(env = process.env) {
  const file = env.KORVIK_PROFILE_FILE || resolve(REPO_ROOT, 'profiles', 'local.json');
  return JSON.parse(readFileSync(file, 'utf8'));
}

/** Parses "--name value" and "--name=value" flags; a bare "--flag" reads as "true". */
export function parseFlags(argv) {
  const flags = {};
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (!arg.startsWith('--')) continue;
    const eq = arg.indexOf('=');
    if (eq > 0) {
      flags[arg.slice(2, eq)] = arg.slice(eq + 1);
    } else if (i + 1 < argv.length && !argv[i + 1].startsWith('--')) {
      flags[arg.slice(2)] = argv[i + 1];
      i += 1;
    } else {
      flags[arg.slice(2)] = 'true';
    }
  }
  return flags;
}

/** A TCP port from a flag or variable: an integer from 0 (any free port) to 65535, else the fallback. */
export function portSetting(value, fallback, name) {
  if (value === undefined || value === '') return fallback;
  const port = Number(value);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`Puerto inválido para ${name}: ${value}`);
  }
  return port;
}

export function isTruthy(value) {
  return value !== undefined && ['1', 'true', 'yes', 'si', 'sí', 'on'].includes(String(value).toLowerCase());
}

export function positiveInt(value, fallback, name) {
  if (value === undefined || value === '') return fallback;
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0) throw new Error(`Valor inválido para ${name}: ${value}`);
  return n;
}
