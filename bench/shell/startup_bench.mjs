#!/usr/bin/env node
// Process start → window mapped and → first contentful paint of the login screen (its "Continuar con Google"
// button painted on the page's own background), the blank (pure white or black) frames seen between the two, and
// the resident (RSS) and proportional (PSS) memory of the whole process tree once settled, for Korvik Desktop
// and, side by side, for Debian's Chromium in --app mode showing the same dist/ (the browser-based shell a user
// would otherwise pick). Prints medians and the ratios; asserts nothing.
// usage: node bench/shell/startup_bench.mjs [runs]   (needs build/host/korvik-desktop, dist/, and the probe
// build/bench/shell/korvik_first_paint_probe; starts its own Xvfb + openbox)
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { CHROMIUM, QUIET_CHROMIUM_FLAGS } from '../../web/scripts/chromium.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const runs = Number(process.argv[2] ?? 5);
const app = join(root, 'build/host/korvik-desktop');
const probe = join(root, 'build/bench/shell/korvik_first_paint_probe');
const dist = join(root, 'dist');
for (const f of [app, probe, join(dist, 'index.html')]) if (!existsSync(f)) throw new Error(`falta ${f}`);

// A point of the page's own dark background, away from the login card, and a column through the left part of
// the login button (the card is 400 px wide and centred), with the 1280×800 window centred on 1600×1000.
const PROBE_X = 400;
const PROBE_Y = 300;
const BUTTON_X = 660;

// A desktop session as a user has one: a display with a window manager and a session bus. Without the bus,
// every program that asks for it (Korvik's single-instance check, Chromium's services) would make GLib spawn
// dbus-launch to find one, a cost no desktop user pays.
function startDisplay() {
  return new Promise((resolvePromise, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-br', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    xvfb.stdio[3].once('data', (d) => {
      const display = `:${String(d).trim()}`;
      const openbox = spawn('openbox', ['--sm-disable'], {
        env: { ...process.env, DISPLAY: display },
        stdio: 'ignore',
      });
      const bus = spawn('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {
        stdio: ['ignore', 'pipe', 'ignore'],
      });
      bus.stdout.once('data', (a) =>
        resolvePromise({
          display,
          busAddress: String(a).trim(),
          stop: () => {
            bus.kill();
            openbox.kill();
            xvfb.kill();
          },
        }),
      );
      bus.on('error', reject);
    });
    xvfb.on('error', reject);
  });
}

function serveDist() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
  const server = createServer((req, res) => {
    const path = req.url === '/' ? '/index.html' : req.url.split('?')[0];
    try {
      const body = readFileSync(join(dist, path));
      res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

function processTreeRss(rootPid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended while being read
    }
  }
  let total = 0;
  let pss = 0;
  let count = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
      count += 1;
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // the process ended while being read
    }
    stack.push(...(children.get(pid) ?? []));
  }
  return { mib: total / 1024, pssMib: pss / 1024, processes: count };
}

async function measure(command, args, env) {
  const start = process.hrtime.bigint();
  const child = spawn(command, args, { env, stdio: 'ignore', detached: true });
  const seen = await new Promise((r) => {
    const p = spawn(probe, [String(start), String(PROBE_X), String(PROBE_Y), String(BUTTON_X), '30000'], { env });
    let out = '';
    p.stdout.on('data', (d) => (out += d));
    p.on('exit', () => {
      const figure = (name) => Number(new RegExp(`^${name} (\\S+)$`, 'm').exec(out)?.[1] ?? NaN);
      r({ mapped: figure('mapped'), paint: figure('contentful'), blank: figure('blank') });
    });
  });
  await sleep(5000);
  const rss = processTreeRss(child.pid);
  const signal = (name) => {
    try {
      process.kill(-child.pid, name);
    } catch {
      // already gone
    }
  };
  signal('SIGTERM');
  await sleep(800);
  signal('SIGKILL');
  return { ...seen, ...rss };
}

const median = (xs) => {
  const s = [...xs].filter(Number.isFinite).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};

const { display, busAddress, stop } = await startDisplay();
// openbox settles while the page server starts
await sleep(800);
const server = await serveDist();
const url = `http://127.0.0.1:${server.address().port}/`;
const results = { korvik: [], chromium: [] };
try {
  for (let i = 0; i < runs; i++) {
    const home = mkdtempSync(join(tmpdir(), 'korvik-bench-'));
    const env = {
      ...process.env,
      DISPLAY: display,
      DBUS_SESSION_BUS_ADDRESS: busAddress,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      NO_COLOR: '1',
    };
    results.korvik.push(await measure(app, [], env));
    results.chromium.push(
      await measure(
        CHROMIUM,
        [
          `--app=${url}`,
          '--window-size=1280,800',
          '--window-position=160,100',
          `--user-data-dir=${join(home, 'chromium')}`,
          ...QUIET_CHROMIUM_FLAGS,
          '--no-default-browser-check',
          '--disable-quic',
        ],
        env,
      ),
    );
    rmSync(home, { recursive: true, force: true });
    const line = (r) =>
      `${r.mapped.toFixed(0)}/${r.paint.toFixed(0)} ms, ${r.blank} en blanco, ${r.mib.toFixed(0)}/${r.pssMib.toFixed(0)} MiB`;
    console.log(`ronda ${i + 1}: korvik ${line(results.korvik[i])}; chromium ${line(results.chromium[i])}`);
  }
} finally {
  server.close();
  stop();
}
const summary = (rows) =>
  Object.fromEntries(
    ['mapped', 'paint', 'blank', 'mib', 'pssMib', 'processes'].map((key) => [key, median(rows.map((r) => r[key]))]),
  );
const k = summary(results.korvik);
const c = summary(results.chromium);
const ratio = (key) => (k[key] / c[key]).toFixed(2);
console.log(`\n(medianas de ${runs} rondas; Korvik frente a Chromium --app sobre el mismo dist/)`);
console.log(
  `Arranque → ventana mapeada: Korvik ${k.mapped.toFixed(0)} ms, Chromium ${c.mapped.toFixed(0)} ms, razón ${ratio('mapped')}`,
);
console.log(
  `Arranque → primer pintado con contenido (botón "Continuar con Google"): Korvik ${k.paint.toFixed(0)} ms, Chromium ${c.paint.toFixed(0)} ms, razón ${ratio('paint')} (meta ≤ 0.6)`,
);
console.log(
  `Fotogramas en blanco o negro entre el mapeo y el primer pintado: Korvik ${k.blank}, Chromium ${c.blank} (meta 0)`,
);
console.log(
  `Memoria residente (RSS) del árbol tras 5 s: Korvik ${k.mib.toFixed(0)} MiB en ${k.processes} procesos, Chromium ${c.mib.toFixed(0)} MiB en ${c.processes} procesos, razón ${ratio('mib')} (meta ≤ 0.45)`,
);
console.log(
  `Memoria proporcional (PSS) del árbol tras 5 s: Korvik ${k.pssMib.toFixed(0)} MiB, Chromium ${c.pssMib.toFixed(0)} MiB, razón ${ratio('pssMib')}`,
);
