// Fills the placeholders of a build profile from the environment, for release builds.
// A placeholder is any text value containing "REEMPLAZAR"; the variable that fills it is KORVIK_ followed by
// its JSON path in upper snake case (google.clientId -> KORVIK_GOOGLE_CLIENT_ID).
// usage: node scripts/lib/fill-profile.mjs <profile.json> <out.json> [--allow-placeholders]
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

export const PLACEHOLDER = 'REEMPLAZAR';

/** @param {string[]} path */
export function variableFor(path) {
  return ['KORVIK', ...path.map((key) => key.replace(/([a-z0-9])([A-Z])/g, '$1_$2'))].join('_').toUpperCase();
}

/**
 * Returns a copy of `profile` with every placeholder that has a non-empty variable in `env` replaced, and the
 * placeholders left unfilled.
 * @param {unknown} profile
 * @param {Record<string, string | undefined>} env
 * @returns {{ profile: unknown, unfilled: { path: string, variable: string }[] }}
 */
export function fillProfile(profile, env) {
  /** @type {{ path: string, variable: string }[]} */
  const unfilled = [];
  /** @param {unknown} value @param {string[]} path @returns {unknown} */
  const walk = (value, path) => {
    if (Array.isArray(value)) return value.map((item, i) => walk(item, [...path, String(i)]));
    if (value !== null && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, walk(item, [...path, key])]));
    }
    if (typeof value === 'string' && value.includes(PLACEHOLDER)) {
      const variable = variableFor(path);
      const filled = env[variable];
      if (filled) return filled;
      unfilled.push({ path: path.join('.'), variable });
    }
    return value;
  };
  return { profile: walk(profile, []), unfilled };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const [input, output, ...flags] = process.argv.slice(2);
  if (!input || !output) {
    console.error('uso: node scripts/lib/fill-profile.mjs <perfil.json> <salida.json> [--allow-placeholders]');
    process.exit(2);
  }
  const allow = flags.includes('--allow-placeholders');
  const { profile, unfilled } = fillProfile(JSON.parse(readFileSync(input, 'utf8')), process.env);
  if (unfilled.length > 0) {
    const list = unfilled.map((u) => `  ${u.variable}  (${u.path})`).join('\n');
    if (!allow) {
      console.error(`El perfil ${input} tiene marcadores de posición sin completar; define estas variables:\n${list}`);
      process.exit(1);
    }
    console.error(`Paquete de prueba: quedan marcadores de posición sin completar:\n${list}`);
  }
  writeFileSync(output, `${JSON.stringify(profile, null, 2)}\n`, { mode: 0o600 });
}
