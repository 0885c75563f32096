// Node's built-in URL parser on the same addresses as korvik_url_bench: prints ns per address.
// Usage: node node_url_bench.mjs [addresses.txt]
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const file = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), 'addresses.txt');
const addresses = readFileSync(file, 'utf8').split('\n');
addresses.pop(); // the file ends with a newline

let sink = 0;
const pass = () => {
  for (const address of addresses) {
    try {
      sink += new URL(address).href.length;
    } catch {
      sink += 1;
    }
  }
};
for (let i = 0; i < 200; i++) pass(); // warm-up: let the JIT settle
const rounds = 2000;
const start = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) pass();
const ns = Number(process.hrtime.bigint() - start) / (rounds * addresses.length);
console.log(
  `node ${process.version} new URL(): ${ns.toFixed(1)} ns/dirección (${addresses.length} direcciones, ${rounds} rondas, ${sink % 7})`,
);
