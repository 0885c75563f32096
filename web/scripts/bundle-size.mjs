// Prints the size of the production bundle (raw and gzip) and checks the shape of dist/: index.html, one
// script and one stylesheet under assets/, and the brand images.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

const dist = process.env.KORVIK_DIST_DIR || resolve(import.meta.dirname, '../../dist');
const JS_GZIP_TARGET = 60 * 1024;

const kB = (n) => `${(n / 1024).toFixed(1)} kB`;
const assets = readdirSync(join(dist, 'assets'));
const js = assets.filter((f) => f.endsWith('.js'));
const css = assets.filter((f) => f.endsWith('.css'));
const others = assets.filter((f) => !f.endsWith('.js') && !f.endsWith('.css'));
const top = readdirSync(dist).filter((f) => !['assets', 'brand', 'index.html'].includes(f));
const brand = readdirSync(join(dist, 'brand')).filter((f) => f.endsWith('.png'));

const problems = [];
if (js.length !== 1) problems.push(`se esperaba un JS en assets/, hay ${js.length}`);
if (css.length !== 1) problems.push(`se esperaba un CSS en assets/, hay ${css.length}`);
if (others.length) problems.push(`archivos de más en assets/: ${others.join(', ')}`);
if (top.length) problems.push(`archivos de más en dist/: ${top.join(', ')}`);
if (brand.length !== 8) problems.push(`se esperaban 8 imágenes de marca, hay ${brand.length}`);
if (/<script(?![^>]*\bsrc=)[^>]*>/i.test(readFileSync(join(dist, 'index.html'), 'utf8')))
  problems.push('index.html tiene un script en línea');

console.log('Tamaño del bundle de producción:');
let jsGzip = 0;
for (const f of [...js, ...css]) {
  const raw = readFileSync(join(dist, 'assets', f));
  const gz = gzipSync(raw, { level: 9 }).length;
  if (f.endsWith('.js')) jsGzip += gz;
  console.log(`  ${f.endsWith('.js') ? 'JS ' : 'CSS'} assets/${f}: ${kB(raw.length)} (gzip ${kB(gz)})`);
}
console.log(`  JS gzip ${kB(jsGzip)} de ${kB(JS_GZIP_TARGET)} objetivo${jsGzip > JS_GZIP_TARGET ? ' — EXCEDIDO' : ''}`);
console.log(`  imágenes de marca: ${brand.length}`);
if (problems.length) {
  for (const p of problems) console.error(`bundle-size: ${p}`);
  process.exit(1);
}
