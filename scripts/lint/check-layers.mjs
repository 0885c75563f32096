#!/usr/bin/env node
// Checks that the host's include graph points one way:
//   support <- shell <- {kid_safe, ws, mic, oauth, secure_storage} <- lib <- main
// and that the GTK backend (shell/gtk) is reached only from main and from itself.
// Prints every offending include and exits 1 if there is one.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const SRC = join(ROOT, 'host', 'src');

const FEATURES = ['kid_safe', 'ws', 'mic', 'oauth', 'secure_storage'];
// What each layer may include (besides itself and the generated config/ headers).
const ALLOWED = {
  support: ['support'],
  shell: ['support', 'shell'],
  'shell/gtk': ['support', 'shell', 'shell/gtk'],
  // The command line: decided before anything starts, from support alone.
  cli: ['support', 'cli'],
  lib: ['support', 'shell', ...FEATURES, 'lib', 'cli'],
  main: ['support', 'shell', 'shell/gtk', ...FEATURES, 'lib', 'cli'],
};
for (const feature of FEATURES) ALLOWED[feature] = ['support', 'shell', feature];

/** The layer a path under host/src (or an include target) belongs to. */
function layerOf(path) {
  const parts = path.split(/[\\/]/);
  if (parts[0] === 'main.cpp') return 'main';
  if (parts[0] === 'shell' && parts[1] === 'gtk') return 'shell/gtk';
  return parts[0];
}

function* sources(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* sources(path);
    else if (/\.(cpp|hpp|h)$/.test(name)) yield path;
  }
}

const INCLUDE = /^\s*#\s*include\s+"([^"]+)"/;
const problems = [];
for (const file of sources(SRC)) {
  const rel = relative(SRC, file).split(sep).join('/');
  const from = layerOf(rel);
  const allowed = ALLOWED[from];
  if (!allowed) {
    problems.push(`${rel}: carpeta sin capa conocida`);
    continue;
  }
  readFileSync(file, 'utf8')
    .split('\n')
    .forEach((line, index) => {
      const match = INCLUDE.exec(line);
      if (!match || !match[1].includes('/')) return; // same-folder includes
      const target = layerOf(match[1]);
      if (target === 'config' || !(target in ALLOWED)) return; // generated headers, bridge scripts
      if (!allowed.includes(target)) problems.push(`${rel}:${index + 1}: ${from} no puede incluir ${match[1]}`);
    });
}

if (problems.length) {
  console.error(problems.join('\n'));
  console.error(`capas: ${problems.length} inclusiones contra el sentido de las capas`);
  process.exit(1);
}
console.log('capas: el grafo de inclusiones del host va en un solo sentido');
