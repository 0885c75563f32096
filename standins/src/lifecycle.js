// Stops a long-running entry point cleanly on SIGTERM or SIGINT (a second signal exits at once).
export function stopOnSignals(stop, { logger } = {}) {
  let stopping = false;
  const onSignal = async (signal) => {
    if (stopping) process.exit(130);
    stopping = true;
    logger?.info(`Señal ${signal} recibida; deteniendo`);
    try {
      await stop();
      process.exit(0);
    } catch (err) {
      logger?.error('Error al detener', { error: String(err?.stack ?? err) });
      process.exit(1);
    }
  };
  process.on('SIGTERM', onSignal);
  process.on('SIGINT', onSignal);
}
