// @ts-check
// Stops a long-running entry point cleanly on SIGTERM or SIGINT (a second signal exits at once).
/**
 * @param {() => Promise<unknown>} stop
 * @param {{ logger?: import('./log.js').Logger }} [options]
 */
export function stopOnSignals(stop, { logger } = {}) {
  let stopping = false;
  /** @param {string} signal */
  const onSignal = async (signal) => {
    if (stopping) process.exit(130);
    stopping = true;
    logger?.info(`Señal ${signal} recibida; deteniendo`);
    try {
      await stop();
      process.exit(0);
    } catch (err) {
      logger?.error('Error al detener', { error: String(/** @type {Error} */ (err)?.stack ?? err) });
      process.exit(1);
    }
  };
  process.on('SIGTERM', onSignal);
  process.on('SIGINT', onSignal);
}
