// @ts-check
// Starts an HTTP server on the loopback interface and stops it, closing open connections too.
export function listen(server, port, host = '127.0.0.1') {
  return new Promise((resolvePromise, reject) => {
    const onError = (err) => reject(err);
    server.once('error', onError);
    server.listen(port, host, () => {
      server.off('error', onError);
      resolvePromise(server.address().port);
    });
  });
}

export function closeServer(server) {
  return new Promise(
    /** @param {(value?: unknown) => void} resolvePromise */ (resolvePromise) => {
      if (!server.listening) {
        resolvePromise();
        return;
      }
      server.close(() => resolvePromise());
      server.closeAllConnections?.();
    },
  );
}
