// Renders the brand artwork (brand-src/*.svg) to 1024x1024 RGBA PNG files in public/brand/, which Vite copies
// to dist/brand/. Uses rsvg-convert (Debian package librsvg2-bin); skips images that are already up to date.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';

const here = import.meta.dirname;
const srcDir = resolve(here, '../brand-src');
const outDir = resolve(here, '../public/brand');
const SIZE = 1024;
const EXPECTED = [
  'korvik-mascot-welcome',
  'korvik-happy',
  'korvik-thinking',
  'korvik-sad',
  'marlo',
  'ferra',
  'tobo',
  'zeku',
];

/** Width, height and colour type from a PNG's IHDR chunk. */
function pngHeader(file) {
  const b = readFileSync(file);
  if (b.length < 33 || b.toString('latin1', 1, 4) !== 'PNG') return null;
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20), colorType: b[25] };
}

function upToDate(svg, png) {
  try {
    return statSync(png).mtimeMs >= statSync(svg).mtimeMs;
  } catch {
    return false;
  }
}

mkdirSync(outDir, { recursive: true });
const sources = readdirSync(srcDir).filter((f) => f.endsWith('.svg'));
const names = sources.map((f) => basename(f, '.svg'));
const missing = EXPECTED.filter((n) => !names.includes(n));
if (missing.length) {
  console.error(`render-brand: faltan fuentes SVG: ${missing.join(', ')}`);
  process.exit(1);
}

let rendered = 0;
for (const name of names) {
  const svg = join(srcDir, `${name}.svg`);
  const png = join(outDir, `${name}.png`);
  if (!upToDate(svg, png)) {
    const run = spawnSync('rsvg-convert', ['-w', String(SIZE), '-h', String(SIZE), '-f', 'png', '-o', png, svg], {
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    if (run.error || run.status !== 0) {
      console.error(
        `render-brand: rsvg-convert falló con ${name}.svg${run.error ? ` (${run.error.message}; instala librsvg2-bin con scripts/setup)` : ''}`,
      );
      process.exit(1);
    }
    rendered++;
  }
  const header = pngHeader(png);
  if (!header || header.width !== SIZE || header.height !== SIZE || header.colorType !== 6) {
    console.error(`render-brand: ${name}.png no es un PNG RGBA de ${SIZE}x${SIZE}: ${JSON.stringify(header)}`);
    process.exit(1);
  }
}
console.log(`render-brand: ${names.length} imágenes de marca en public/brand (${rendered} renderizadas)`);
