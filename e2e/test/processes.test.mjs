// @ts-check
import { after, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ProcessSet, groupAlive } from '../harness/processes.mjs';
import { createRunDir } from '../harness/paths.mjs';

describe('process groups', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvik-procesos-'));
  after(() => rmSync(dir, { recursive: true, force: true }));

  test('stopping a program stops its whole group, children included, and logs its output', async () => {
    const set = new ProcessSet({ logDir: dir });
    const proc = set.start('familia', 'sh', ['-c', 'sleep 300 & sleep 300 & echo "listo $$"; wait'], {
      readyLine: /listo (\d+)/,
    });
    const [, pid] = await proc.ready;
    assert.equal(Number(pid), proc.pid);
    assert.equal(groupAlive(proc.pid), true);
    await set.stopAll();
    assert.equal(groupAlive(proc.pid), false);
    assert.match(readFileSync(join(dir, 'familia.log'), 'utf8'), /listo/);
  });

  test('a program that ignores SIGTERM is killed after the grace period', async () => {
    const set = new ProcessSet({ logDir: dir });
    const proc = set.start('terco', 'sh', ['-c', 'trap "" TERM; echo listo; while true; do sleep 1; done'], {
      readyLine: /listo/,
    });
    await proc.ready;
    await set.stop(proc, { graceMs: 300 });
    assert.equal(groupAlive(proc.pid), false);
  });

  test('readiness fails with the program name when it exits early or never gets ready', async () => {
    const set = new ProcessSet({ logDir: dir });
    await assert.rejects(
      set.start('fallido', 'sh', ['-c', 'exit 3'], { readyLine: /nunca/ }).ready,
      /fallido terminó \(código 3/,
    );
    await assert.rejects(
      set.start('lento', 'sleep', ['30'], { readyLine: /nunca/, readyTimeoutMs: 200 }).ready,
      /lento no estuvo listo/,
    );
    await assert.rejects(set.start('inexistente', '/no/existe/programa', [], { readyLine: /x/ }).ready, /inexistente/);
    await set.stopAll();
    assert.ok(set.pgids.length === 0);
  });

  test('one output folder per run', () => {
    const a = createRunDir(join(dir, 'e2e'));
    const b = createRunDir(join(dir, 'e2e'));
    assert.notEqual(a, b);
    assert.match(a, /e2e\/\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-\d{3}Z/);
  });
});
