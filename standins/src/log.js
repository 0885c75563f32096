// @ts-check
// One line per event on standard error, so that standard output keeps only the ready lines that
// launchers wait for.

/** @typedef {(message: string, fields?: Record<string, unknown>) => void} LogLine */
/** @typedef {{ info: LogLine, warn: LogLine, error: LogLine, child: (suffix: string) => Logger }} Logger */

/**
 * @param {string} target
 * @param {{ quiet?: boolean, stream?: { write(text: string): unknown } }} [options]
 * @returns {Logger}
 */
export function createLogger(target, { quiet = false, stream = process.stderr } = {}) {
  /** @type {(level: string, message: string, fields?: Record<string, unknown>) => void} */
  const write = (level, message, fields) => {
    if (quiet && level !== 'error') return;
    const extra = fields && Object.keys(fields).length ? ` ${JSON.stringify(fields)}` : '';
    stream.write(`${new Date().toISOString()} ${level.toUpperCase().padEnd(5)} ${target}: ${message}${extra}\n`);
  };
  return {
    info: (message, fields) => write('info', message, fields),
    warn: (message, fields) => write('warn', message, fields),
    error: (message, fields) => write('error', message, fields),
    child: (suffix) => createLogger(`${target}::${suffix}`, { quiet, stream }),
  };
}

/** @type {Logger} */
export const silentLogger = { info() {}, warn() {}, error() {}, child: () => silentLogger };
