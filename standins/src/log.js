// One line per event on standard error, so that standard output keeps only the ready lines that
// launchers wait for.
export function createLogger(target, { quiet = false, stream = process.stderr } = {}) {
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

export const silentLogger = { info() {}, warn() {}, error() {}, child: () => silentLogger };
