// @ts-check
// A one-shot loopback receiver like the app's: it accepts one request on 127.0.0.1, answers a page,
// and resolves with the request's code and state.
import { createServer } from 'node:http';

const PAGE =
  '<!doctype html><html lang="es"><head><meta charset="utf-8"><title>Korvik</title></head><body><h2>✅ Sesión iniciada</h2><p>Ya puedes volver a la app de Korvik.</p></body></html>';

export async function openLoopbackReceiver() {
  let resolveResult;
  const result = new Promise((r) => {
    resolveResult = r;
  });
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', Connection: 'close' });
    res.end(PAGE);
    server.close();
    resolveResult({
      code: url.searchParams.get('code'),
      state: url.searchParams.get('state'),
      error: url.searchParams.get('error'),
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', () => r(undefined)));
  const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
  return { port, redirectUri: `http://127.0.0.1:${port}`, result, close: () => server.close() };
}
