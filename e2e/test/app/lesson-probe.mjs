// @ts-check
// A probe installed in the app's page before a lesson starts: it records, without changing anything, when each
// `mic:frame` event reaches the page, when each binary message leaves or arrives on a WebSocket, where each tutor audio
// chunk is scheduled on the audio clock, and how each camera request ended. Used by the lesson group and by
// bench/lesson. With `refuseCamera` set, camera requests are answered as a refused permission would be.
const INSTALL = String.raw`
if (window.__e2eProbe) return true;
const probe = { micFrames: [], binarySends: [], binaryArrivals: [], chunks: [], cameraRequests: [], refuseCamera: false };
window.__e2eProbe = probe;
const wallNow = () => performance.timeOrigin + performance.now();
const media = navigator.mediaDevices;
const getUserMedia = media.getUserMedia.bind(media);
media.getUserMedia = (constraints) => {
  const request = { at: wallNow(), outcome: 'pending', settledAt: null };
  probe.cameraRequests.push(request);
  const asked = probe.refuseCamera
    ? Promise.reject(new DOMException('La cámara está desactivada', 'NotAllowedError'))
    : getUserMedia(constraints);
  return asked.then(
    (stream) => { request.outcome = 'ok'; request.settledAt = wallNow(); return stream; },
    (error) => { request.outcome = error && error.name; request.settledAt = wallNow(); throw error; },
  );
};
const send = WebSocket.prototype.send;
WebSocket.prototype.send = function (data) {
  if (typeof data !== 'string') probe.binarySends.push({ at: wallNow(), bytes: data.byteLength ?? data.size ?? 0, url: this.url });
  return send.call(this, data);
};
// Arrival of each binary message, taken before the page's own handler runs (this listener is added first).
const NativeWebSocket = window.WebSocket;
window.WebSocket = class extends NativeWebSocket {
  constructor(...args) {
    super(...args);
    this.addEventListener('message', (event) => {
      if (typeof event.data !== 'string') probe.binaryArrivals.push({ at: wallNow(), bytes: event.data.byteLength ?? event.data.size ?? 0, url: this.url });
    });
  }
};
const start = AudioBufferSourceNode.prototype.start;
AudioBufferSourceNode.prototype.start = function (when, ...rest) {
  const ctx = this.context;
  probe.chunks.push({ when: when ?? 0, duration: this.buffer ? this.buffer.duration : 0, sampleRate: this.buffer ? this.buffer.sampleRate : 0, contextTime: ctx.currentTime, contextRate: ctx.sampleRate, state: ctx.state, at: wallNow() });
  return start.call(this, when, ...rest);
};
window.__KORVIK__.listen('mic:frame', (payload) => {
  probe.micFrames.push({ at: wallNow(), samples: Array.isArray(payload && payload.samples) ? payload.samples.length : 0 });
});
return true;
`;

export function installLessonProbe(client) {
  return client.executeScript(INSTALL);
}

/** The probe's records; `clear` empties them afterwards. */
export async function readLessonProbe(client, { clear = false } = {}) {
  return client.executeScript(
    `const p = window.__e2eProbe; if (!p) return null;
     const copy = { micFrames: p.micFrames.slice(), binarySends: p.binarySends.slice(), binaryArrivals: p.binaryArrivals.slice(), chunks: p.chunks.slice(), cameraRequests: p.cameraRequests.map((r) => ({ ...r })) };
     if (arguments[0]) { p.micFrames.length = 0; p.binarySends.length = 0; p.binaryArrivals.length = 0; p.chunks.length = 0; p.cameraRequests.length = 0; }
     return copy;`,
    [clear],
  );
}

/**
 * Scheduling of tutor chunks: a chunk "touches" the previous one when it starts where the previous ends
 * (within `epsilon` seconds of audio clock). Answers counts and the gaps (seconds) of those that do not.
 */
export function chunkGaps(chunks, { epsilon = 1e-6 } = {}) {
  const gaps = [];
  for (let i = 1; i < chunks.length; i += 1) {
    const previousEnd = chunks[i - 1].when + chunks[i - 1].duration;
    const gap = chunks[i].when - previousEnd;
    if (Math.abs(gap) > epsilon) gaps.push({ index: i, gap });
  }
  return { chunks: chunks.length, notTouching: gaps.length, gaps };
}
