// Writes addresses.txt: a fixed, realistic mix of ~1000 addresses a child's window might meet (the product's
// pages, the realtime link, sign-in pages, other sites, the app's own pages, odd and broken input).
// Deterministic: run `node make_addresses.mjs` to regenerate the same file.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

let seed = 20240607;
const rand = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};
const pick = (items) => items[Math.floor(rand() * items.length)];
const word = () =>
  pick([
    'lecciones',
    'juegos',
    'perfil',
    'hijos',
    'sesiones',
    'matematicas',
    'lectura',
    'ciencias',
    'assets',
    'static',
    'v1',
    'api',
    'hogar',
    'resumen',
    'ajustes',
    'ayuda',
    'index.html',
    'app.js',
    'logo.png',
  ]);
const token = (n) =>
  Array.from({ length: n }, () =>
    pick('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_'.split('')),
  ).join('');
const path = () => Array.from({ length: 1 + Math.floor(rand() * 4) }, word).join('/');
const query = () =>
  rand() < 0.5 ? '' : '?' + Array.from({ length: 1 + Math.floor(rand() * 3) }, () => `${word()}=${token(6)}`).join('&');
const frag = () => (rand() < 0.8 ? '' : '#' + word());

const generators = [
  [30, () => `https://korvik.app/${path()}${query()}${frag()}`],
  [8, () => `https://${pick(['app', 'api', 'cdn', 'www', 'padres'])}.korvik.app/${path()}${query()}`],
  [
    8,
    () => `wss://korvik-realtime-${pick(['prod', 'staging', 'eu1', 'us2'])}.a.run.app/v1/session/ws?token=${token(24)}`,
  ],
  [
    8,
    () =>
      `https://accounts.google.com/o/oauth2/v2/auth?client_id=${token(12)}.apps.googleusercontent.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A${40000 + Math.floor(rand() * 20000)}&response_type=code&scope=openid%20email%20profile&code_challenge=${token(43)}&code_challenge_method=S256&state=${token(16)}`,
  ],
  [3, () => `https://appleid.apple.com/auth/authorize?client_id=app.korvik&state=${token(10)}`],
  [
    20,
    () =>
      pick([
        `https://www.youtube.com/watch?v=${token(11)}`,
        `https://es.wikipedia.org/wiki/${pick(['Dinosaurio', 'Sistema_solar', 'Colombia', 'Ballena_azul'])}`,
        `https://www.google.com/search?q=${pick(['tareas', 'juegos+gratis', 'como+dibujar+un+gato'])}&hl=es`,
        `https://www.roblox.com/games/${Math.floor(rand() * 1e9)}/`,
        `http://example.com:8080/${path()}`,
        `https://cdn.jsdelivr.net/npm/${word()}@1.2.3/dist/${word()}.min.js`,
        `https://korvik.app.evil.example/${path()}`,
        `https://evilkorvik.app/${path()}`,
      ]),
  ],
  [
    6,
    () =>
      `korvik://localhost/${pick(['', 'index.html', 'assets/index.js', 'brand/logo.svg'])}${rand() < 0.3 ? '#/hogar' : ''}`,
  ],
  [
    9,
    () =>
      pick([
        'http://127.0.0.1:8787/v1/health',
        'http://[::1]:9099/emulator',
        'https://192.168.0.1/admin',
        'https://münchen.de/karte',
        'https://例え.jp/テスト',
        'https://bücher.example/ñandú?q=café',
        'HTTPS://KORVIK.APP/MAYUSCULAS',
        'https://user:secret@korvik.app/privado',
        'https:\\\\korvik.app\\a\\b',
        'https://korvik.app/a/./b/../c/%2e%2e/d',
        'https://korvik.app/con espacios/y%20codificado',
        'http://0x7f.0.0.1/',
        'https://korvik.app:443/puerto',
        'wss://korvik-realtime-prod.a.run.app:443/v1/session/ws',
      ]),
  ],
  [
    8,
    () =>
      pick([
        '/solo/ruta',
        'no es una url',
        'http://',
        'https://exa mple.com/',
        'javascript:void(0)',
        'about:blank',
        'data:text/html,<h1>hola</h1>',
        'mailto:padres@korvik.app',
        'file:///etc/passwd',
        'https://[::1',
        '',
        'https://%zz.com/',
        'ftp://files.example.com/pub/',
        'blob:https://korvik.app/550e8400-e29b-41d4',
      ]),
  ],
];
const total = generators.reduce((n, [w]) => n + w, 0);
const lines = [];
for (let i = 0; i < 1000; i++) {
  let r = rand() * total;
  for (const [w, make] of generators) {
    if ((r -= w) < 0) {
      lines.push(make());
      break;
    }
  }
}
writeFileSync(join(dirname(fileURLToPath(import.meta.url)), 'addresses.txt'), lines.join('\n') + '\n');
console.log(`${lines.length} direcciones escritas`);
