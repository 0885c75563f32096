// The voice link endpoint, /api/v1/voice: accepts WebSocket upgrades from allowed page origins (or
// from clients that send no Origin, such as tests) and runs one VoiceSession per connection.
import { WebSocketServer } from 'ws';
import { VoiceSession } from './session.js';

export function createVoiceLink({ store, settings, synthesize, recorder, mediaBaseUrl, cors, logger }) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 8 * 1024 * 1024 });
  const sessions = new Set();

  return {
    handleUpgrade(req, socket, head) {
      const origin = req.headers.origin;
      if (origin && !cors.isAllowed(origin)) {
        socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
        return;
      }
      wss.handleUpgrade(req, socket, head, (ws) => {
        const session = new VoiceSession(ws, {
          store,
          settings: { ...settings },
          synthesize,
          recorder,
          mediaBaseUrl: mediaBaseUrl(),
          logger,
          isRateLimited: () => settings.rate_limited,
        });
        sessions.add(session);
        ws.on('close', () => sessions.delete(session));
      });
    },
    /** Sends a text message to every open session (tests inject "error", "korvik_paused"...). */
    broadcast(message) {
      for (const s of sessions) s.send(message);
      return sessions.size;
    },
    /** Lets every held lesson go on to its next card. */
    next() {
      for (const s of sessions) s.next();
      return sessions.size;
    },
    closeAll(code, reason) {
      for (const s of sessions) s.close(code, reason);
      return sessions.size;
    },
    get openSessions() {
      return sessions.size;
    },
    shutdown() {
      for (const s of sessions) s.ws.terminate();
      wss.close();
    },
  };
}
