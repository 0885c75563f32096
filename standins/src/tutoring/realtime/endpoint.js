// @ts-check
// The realtime endpoint, /v1/session/ws, that the host's link connects to: the handshake must carry
// "Authorization: Bearer <Firebase ID token>" and "X-App-Version"; text and binary messages are echoed
// and pings answered. Tests can make it refuse handshakes, close with a code, drop the TCP connection
// without a closing handshake, or push messages.
import { WebSocketServer } from 'ws';
import { preciseNow } from '../../clock.js';
import { bearerToken } from '../id-token.js';
import { closeReason, isSendableCloseCode } from '../../close-codes.js';

const STATUS_TEXT = {
  400: 'Bad Request',
  401: 'Unauthorized',
  403: 'Forbidden',
  404: 'Not Found',
  429: 'Too Many Requests',
  500: 'Internal Server Error',
  503: 'Service Unavailable',
};
const KEEP = 50;

function refuse(socket, status, error) {
  const body = JSON.stringify({ error });
  socket.end(
    `HTTP/1.1 ${status} ${STATUS_TEXT[status] ?? 'Error'}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
  );
}

export function createRealtimeEndpoint({ verifyToken, logger }) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 16 * 1024 * 1024 });
  const open = new Set();
  const connections = []; // records, newest last
  const refusals = [];
  let reject = null; // { status, remaining }

  const remember = (list, item) => {
    list.push(item);
    if (list.length > KEEP) list.shift();
  };

  return {
    handleUpgrade(req, socket, head) {
      const appVersion = req.headers['x-app-version'];
      if (reject) {
        const { status } = reject;
        reject.remaining -= 1;
        if (reject.remaining <= 0) reject = null;
        remember(refusals, { at: preciseNow(), status, reason: 'forced' });
        return refuse(socket, status, 'forced_status');
      }
      const token = bearerToken(req.headers.authorization);
      const verdict = token ? verifyToken(token) : { ok: false, reason: 'missing_bearer' };
      if (!verdict.ok) {
        remember(refusals, { at: preciseNow(), status: 401, reason: verdict.reason });
        return refuse(socket, 401, verdict.reason);
      }
      if (typeof appVersion !== 'string' || appVersion.trim() === '') {
        remember(refusals, { at: preciseNow(), status: 400, reason: 'missing_app_version' });
        return refuse(socket, 400, 'missing_app_version');
      }
      return wss.handleUpgrade(req, socket, head, (ws) => {
        /** @type {{ id: number, uid: string, app_version: string, opened_at: number, texts: string[],
         *   binaries: number[], pings: number, close: { code: number, reason: string, by: string, at: number } | null }} */
        const record = {
          id: connections.length ? connections[connections.length - 1].id + 1 : 1,
          uid: verdict.claims.uid,
          app_version: appVersion,
          opened_at: preciseNow(),
          texts: [],
          binaries: [],
          pings: 0,
          close: null,
        };
        remember(connections, record);
        open.add(ws);
        logger.info('Conexión de tiempo real abierta', { uid: record.uid, app_version: appVersion });
        ws.on('message', (data, isBinary) => {
          if (isBinary) {
            if (record.binaries.length < 1000) record.binaries.push(data.length);
            ws.send(data, { binary: true });
          } else {
            const text = data.toString('utf8');
            if (record.texts.length < 1000) record.texts.push(text);
            ws.send(text);
          }
        });
        ws.on('ping', () => {
          record.pings += 1;
        });
        ws.on('close', (code, reason) => {
          open.delete(ws);
          record.close ??= { code, reason: reason.toString(), by: 'client', at: preciseNow() };
        });
        ws.on('error', () => {});
        ws.record = record;
      });
    },
    /** Orders for open connections: "close" with a code, "drop" (no closing handshake), "send". */
    command({ action, code, reason = '', text, binary_base64: binary, status, count = 1 }) {
      if (action === 'reject') {
        if (!Number.isInteger(status) || status < 400 || status > 599)
          return { error: 'status debe ser un entero de 400 a 599.' };
        if (!Number.isInteger(count) || count < 1) return { error: 'count debe ser un entero positivo.' };
        reject = { status, remaining: count };
        return { ok: true };
      }
      const targets = [...open];
      if (action === 'close') {
        if (!isSendableCloseCode(code)) return { error: 'code no es un código de cierre válido.' };
        const text = closeReason(reason);
        for (const ws of targets) {
          ws.record.close = { code, reason: text, by: 'server', at: preciseNow() };
          ws.close(code, text);
        }
      } else if (action === 'drop') {
        for (const ws of targets) {
          ws.record.close = { code: null, reason: 'dropped', by: 'server', at: preciseNow() };
          ws.terminate();
        }
      } else if (action === 'send') {
        if (typeof text !== 'string' && typeof binary !== 'string')
          return { error: 'send necesita text o binary_base64.' };
        for (const ws of targets) {
          if (typeof text === 'string') ws.send(text);
          else ws.send(Buffer.from(binary, 'base64'), { binary: true });
        }
      } else {
        return { error: 'action debe ser close, drop, send o reject.' };
      }
      return { ok: true, affected: targets.length };
    },
    inspect: () => ({ open: open.size, connections, refusals, reject }),
    reset() {
      reject = null;
      connections.splice(0);
      refusals.splice(0);
    },
    shutdown() {
      for (const ws of open) ws.terminate();
      wss.close();
    },
  };
}
