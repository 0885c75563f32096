// @ts-check
// The voice link endpoint, /api/v1/voice: accepts WebSocket upgrades from allowed page origins (or
// from clients that send no Origin, such as tests) and runs one VoiceSession per connection.
import { WebSocketServer } from 'ws';
import { VoiceSession } from './session.js';

export function createVoiceLink({ store, settings, synthesize, recorder, mediaBaseUrl, cors, logger }) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 8 * 1024 * 1024 });
  const sessions = new Set();
  // A fault for sessions still to open: 'down' (the service is gone: upgrades are cut), 'no_session_ready',
  // 'reject_auth'; null for a healthy service.
  let pending = null;

  return {
    handleUpgrade(req, socket, head) {
      const origin = req.headers.origin;
      if (origin && !cors.isAllowed(origin)) {
        socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
        return;
      }
      if (pending === 'down') {
        socket.destroy();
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
          fault: pending,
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
    /**
     * Injects a fault (POST /__control/voice/fault): 'kill' cuts every open link without a close frame, as a
     * killed process would, and keeps the endpoint down until cleared; 'stop_sending' and 'stop_reading' hang
     * the open sessions; 'flood' sends them `audio_seconds` of tutor audio and `transcriptions` messages at once;
     * 'no_session_ready' and 'reject_auth' apply to the sessions that open next; null clears.
     */
    fault(mode, { audio_seconds: audioSeconds = 600, transcriptions = 100_000 } = {}) {
      const open = [...sessions];
      switch (mode) {
        case 'kill':
          pending = 'down';
          for (const s of open) s.ws.terminate();
          return { affected: open.length };
        case 'stop_sending':
        case 'stop_reading':
          for (const s of open) s.stall({ reading: mode === 'stop_sending' });
          return { affected: open.length };
        case 'flood':
          return {
            affected: open.length,
            audio_bytes: open.reduce((n, s) => n + s.flood({ audioSeconds, transcriptions }), 0),
          };
        case 'no_session_ready':
        case 'reject_auth':
        case null:
          pending = mode;
          return { affected: 0 };
        default:
          return { error: `Falla desconocida: ${mode}` };
      }
    },
    get pendingFault() {
      return pending;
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
