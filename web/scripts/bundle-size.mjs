// Prints the size of the production bundle (raw and gzip) and checks the shape of dist/: index.html naming one
// entry script and one stylesheet under assets/, chunks the entry loads on first need, and the brand images.
// The gzip target holds for the entry script: what the first screen has to load and run before it paints.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

const dist = process.env.KORVIK_DIST_DIR || resolve(import.meta.dirname, '../../dist');
const ENTRY_GZIP_TARGET = 60 * 1024;

const kB = (n) => `${(n / 1024).toFixed(1)} kB`;
const html = readFileSync(join(dist, 'index.html'), 'utf8');
const assets = readdirSync(join(dist, 'assets'));
const js = assets.filter((f) => f.endsWith('.js'));
const css = assets.filter((f) => f.endsWith('.css'));
const others = assets.filter((f) => !f.endsWith('.js') && !f.endsWith('.css'));
const top = readdirSync(dist).filter((f) => !['assets', 'brand', 'index.html'].includes(f));
const brand = readdirSync(join(dist, 'brand')).filter((f) => f.endsWith('.png'));
const entries = js.filter((f) => html.includes(`/assets/${f}`));

const problems = [];
if (entries.length !== 1) problems.push(`se esperaba un JS de entrada en index.html, hay ${entries.length}`);
if (css.length !== 1) problems.push(`se esperaba un CSS en assets/, hay ${css.length}`);
if (others.length) problems.push(`archivos de más en assets/: ${others.join(', ')}`);
if (top.length) problems.push(`archivos de más en dist/: ${top.join(', ')}`);
if (brand.length !== 8) problems.push(`se esperaban 8 imágenes de marca, hay ${brand.length}`);
if (/<script(?![^>]*\bsrc=)[^>]*>/i.test(html)) problems.push('index.html tiene un script en línea');

const gzipOf = (f) => gzipSync(readFileSync(join(dist, 'assets', f)), { level: 9 }).length;
const line = (label, f) => {
  const raw = readFileSync(join(dist, 'assets', f)).length;
  console.log(`  ${label} assets/${f}: ${kB(raw)} (gzip ${kB(gzipOf(f))})`);
};

console.log('Tamaño del bundle de producción:');
for (const f of entries) line('JS de entrada', f);
for (const f of js.filter((f) => !entries.includes(f))) line('JS diferido  ', f);
for (const f of css) line('CSS          ', f);
const entryGzip = entries.reduce((sum, f) => sum + gzipOf(f), 0);
const allGzip = js.reduce((sum, f) => sum + gzipOf(f), 0);
const over = entryGzip > ENTRY_GZIP_TARGET ? ' — EXCEDIDO' : '';
console.log(`  JS de entrada gzip ${kB(entryGzip)} de ${kB(ENTRY_GZIP_TARGET)} objetivo${over}`);
console.log(`  JS en total gzip ${kB(allGzip)}`);
console.log(`  imágenes de marca: ${brand.length}`);
if (problems.length) {
  for (const p of problems) console.error(`bundle-size: ${p}`);
  process.exit(1);
}
