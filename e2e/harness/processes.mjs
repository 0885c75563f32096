// @ts-check
// Starts helper programs each in its own process group, logs their output to the run folder, and
// stops them by group id: SIGTERM, then SIGKILL after a grace period, and waits until the group is
// empty. If the harness itself exits without stopping them, an exit hook kills every group.
import { execFileSync, spawn } from 'node:child_process';
import { createWriteStream, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const live = new Set();
process.on('exit', () => {
  for (const managed of live) killGroup(managed.pid, 'SIGKILL');
});

function killGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
    return true;
  } catch {
    return false;
  }
}

export function groupAlive(pgid) {
  return killGroup(pgid, 0);
}

export class ProcessSet {
  constructor({ logDir }) {
    this.logDir = logDir;
    this.started = [];
  }

  /**
   * Starts `command` in a new process group. Options: env, cwd, input (written to stdin, then closed),
   * readyLine (a RegExp looked for in stdout and stderr; `ready` resolves with its match),
   * readyTimeoutMs, extraFds (more stdio entries, e.g. 'pipe' for -displayfd).
   * @param {string} name
   * @param {string} command
   * @param {string[]} [args]
   * @param {{ env?: NodeJS.ProcessEnv, cwd?: string, input?: string, readyLine?: RegExp, readyTimeoutMs?: number,
   *   extraFds?: ('pipe' | 'ignore')[] }} [options]
   */
  start(
    name,
    command,
    args = [],
    { env = process.env, cwd, input, readyLine, readyTimeoutMs = 60_000, extraFds = [] } = {},
  ) {
    const log = createWriteStream(join(this.logDir, `${name}.log`), { flags: 'a' });
    const child = spawn(command, args, {
      env,
      cwd,
      detached: true,
      stdio: [input === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe', ...extraFds],
    });
    const managed = { name, child, pid: child.pid, log, output: '' };
    if (input !== undefined) {
      child.stdin?.on('error', () => {});
      child.stdin?.end(input);
    }
    const exited = new Promise((resolvePromise) => {
      child.on('exit', (code, signal) => resolvePromise({ code, signal }));
    });
    const failedToStart = new Promise((_, reject) =>
      child.on('error', (err) => reject(new Error(`No se pudo iniciar ${name}: ${err.message}`))),
    );
    failedToStart.catch(() => {});
    managed.exited = exited;
    for (const stream of [child.stdout, child.stderr]) {
      stream?.on('data', (chunk) => {
        log.write(chunk);
        if (managed.output.length < 1_000_000) managed.output += chunk.toString();
        managed.onOutput?.();
      });
    }
    managed.ready = readyLine
      ? Promise.race([
          new Promise((resolvePromise, reject) => {
            const timer = setTimeout(
              () => reject(new Error(`${name} no estuvo listo en ${readyTimeoutMs} ms; ver ${name}.log`)),
              readyTimeoutMs,
            );
            managed.onOutput = () => {
              const match = readyLine.exec(managed.output);
              if (match) {
                clearTimeout(timer);
                managed.onOutput = null;
                resolvePromise(match);
              }
            };
            exited.then(({ code, signal }) => {
              clearTimeout(timer);
              reject(
                new Error(`${name} terminó (código ${code}, señal ${signal}) antes de estar listo; ver ${name}.log`),
              );
            });
          }),
          failedToStart,
        ])
      : Promise.race([Promise.resolve(null), failedToStart]);
    managed.ready.catch(() => {});
    if (child.pid) live.add(managed);
    this.started.push(managed);
    return managed;
  }

  /** Stops one program's whole group; resolves once no process of the group is left. */
  async stop(managed, { graceMs = 10_000, signal = 'SIGTERM' } = {}) {
    if (!managed.pid) return;
    killGroup(managed.pid, signal);
    const deadline = Date.now() + graceMs;
    while (groupAlive(managed.pid) && Date.now() < deadline) await sleep(50);
    if (groupAlive(managed.pid)) {
      killGroup(managed.pid, 'SIGKILL');
      while (groupAlive(managed.pid)) await sleep(20);
    }
    await Promise.race([managed.exited, sleep(1000)]);
    live.delete(managed);
    await new Promise((resolvePromise) => managed.log.end(resolvePromise));
  }

  /** Stops everything in reverse order of start. */
  async stopAll(options) {
    for (const managed of [...this.started].reverse()) await this.stop(managed, options);
    this.started = [];
  }

  /** Process group ids of everything started, for leak checks. */
  get pgids() {
    return this.started.map((m) => m.pid).filter(Boolean);
  }
}

/** Whether a process with this id exists. */
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * Every process below `pid` whose command name starts with `prefix` (ps truncates names to 15 bytes).
 * @param {number} pid
 * @param {string} prefix
 * @returns {number[]}
 */
export function descendants(pid, prefix) {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((l) => l.trim().split(/\s+/))
    .map(([p, pp, ...comm]) => ({ pid: Number(p), ppid: Number(pp), comm: comm.join(' ') }));
  const below = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows) {
      if (below.has(r.ppid) && !below.has(r.pid)) {
        below.add(r.pid);
        grew = true;
      }
    }
  }
  return rows.filter((r) => r.pid !== pid && below.has(r.pid) && r.comm.startsWith(prefix)).map((r) => r.pid);
}

/**
 * Every process whose command name starts with `prefix` and whose environment holds `name=value`, wherever it
 * sits in the process tree: a launcher script killed by WebKitWebDriver leaves its app child to init, so the
 * run's private HOME, not the parent chain, tells which app processes belong to this run.
 * @param {string} prefix
 * @param {string} name
 * @param {string} value
 * @returns {number[]}
 */
export function processesWithEnv(prefix, name, value) {
  const wanted = `${name}=${value}`;
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith(prefix)) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(wanted)) found.push(Number(entry));
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

/**
 * Ends every app process of a run: those below this process and those carrying the run's HOME (an app whose
 * launcher script was killed has left the tree), plus `extra` ids. SIGTERM, up to 5 s to end, then SIGKILL.
 * @param {string} home
 * @param {number[]} [extra]
 */
export async function endAppsOfRun(home, extra = []) {
  const pids = [
    ...new Set([
      ...descendants(process.pid, 'korvik-desktop'),
      ...processesWithEnv('korvik-desktop', 'HOME', home),
      ...extra.filter(alive),
    ]),
  ];
  /** @param {number} pid @param {NodeJS.Signals} signal */
  const signal = (pid, signal) => {
    try {
      process.kill(pid, signal);
    } catch {
      // ended meanwhile
    }
  };
  for (const pid of pids) signal(pid, 'SIGTERM');
  for (let waited = 0; waited < 5000 && pids.some(alive); waited += 100) await sleep(100);
  for (const pid of pids) if (alive(pid)) signal(pid, 'SIGKILL');
}
