// @ts-check
// axe-core (npm) run inside the real app window: the page gets axe's source through WebDriver (never through its
// own assets), and each check lists the violations of the screen on show. Only serious and critical ones fail a
// check; every finding is kept in <run>/axe.json for the report.
import { appendFileSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

export const FAILING_IMPACTS = ['serious', 'critical'];

/** Runs axe on the whole document; answers the violations as {id, impact, help, targets}. */
export async function axeViolations(client) {
  const loaded = await client.executeScript('return typeof window.axe === "object"');
  if (!loaded) await client.executeScript(`${AXE_SOURCE}\nreturn true;`);
  return client.evaluate(`window.axe
    .run(document, { resultTypes: ['violations'], runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] } })
    .then((r) => r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, targets: v.nodes.slice(0, 5).map((n) => n.target.join(' ')) })))`);
}

/**
 * Checks the screen `name`: records every violation under <run>/axe.jsonl and answers the serious and critical
 * ones (the caller asserts there are none).
 */
export async function axeCheck(ctx, name) {
  const violations = await axeViolations(ctx.client);
  appendFileSync(join(ctx.runDir, 'axe.jsonl'), `${JSON.stringify({ screen: name, violations })}\n`);
  return violations.filter((v) => FAILING_IMPACTS.includes(v.impact));
}
