// @ts-check
// What the voice link received and sent in each session, kept for tests to inspect. Lists are capped
// so that a long demo cannot grow memory without bound.
import { preciseNow } from '../../clock.js';

const CAP = 200_000;
const push = (list, item) => {
  if (list.length < CAP) list.push(item);
};

export function createVoiceRecorder({ keep = 20 } = {}) {
  const sessions = [];
  let nextId = 1;

  return {
    open(meta) {
      const record = {
        session_id: `voz-${String(nextId++).padStart(4, '0')}`,
        opened_at: preciseNow(),
        authenticated_at: null,
        child_id: null,
        closed_at: null,
        close: null,
        audio: {
          frames: 0,
          bytes: 0,
          seconds: 0,
          rms: 0,
          peak_window_rms: 0,
          utterances: 0,
          frame_receive_times_ms: [],
        },
        video_frames: { count: 0, valid_jpeg: 0, invalid: 0, bytes: 0, last_received_at: null },
        answers: [],
        enrichments_done: [],
        transcriptions: [],
        texts_received: {},
        invalid_texts: 0,
        sent: [],
        tutor_audio: { chunks: 0, bytes: 0, seconds: 0 },
        tutor_chunks: [],
        ...meta,
      };
      sessions.push(record);
      if (sessions.length > keep) sessions.shift();
      return {
        record,
        audioFrame(frame, detector) {
          const a = record.audio;
          a.frames += 1;
          a.bytes += frame.length;
          a.seconds = detector.seconds;
          a.rms = Math.round(detector.rms * 10) / 10;
          a.peak_window_rms = Math.round(detector.peakWindowRms * 10) / 10;
          a.utterances = detector.utterances;
          push(a.frame_receive_times_ms, preciseNow());
        },
        text(type) {
          record.texts_received[type] = (record.texts_received[type] ?? 0) + 1;
        },
        invalidText() {
          record.invalid_texts += 1;
        },
        videoFrame(data) {
          const v = record.video_frames;
          v.count += 1;
          v.last_received_at = preciseNow();
          const bytes =
            typeof data === 'string' && /^[A-Za-z0-9+/]+={0,2}$/.test(data) ? Buffer.from(data, 'base64') : null;
          if (bytes && bytes.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) {
            v.valid_jpeg += 1;
            v.bytes += bytes.length;
          } else {
            v.invalid += 1;
          }
        },
        answer(entry) {
          push(record.answers, { ...entry, received_at: preciseNow() });
        },
        enrichmentDone(assetId) {
          push(record.enrichments_done, { asset_id: assetId, received_at: preciseNow() });
        },
        sent(message) {
          push(record.sent, { type: message.type, at: preciseNow() });
          if (message.type === 'transcription') push(record.transcriptions, message.text);
        },
        tutorChunk(chunk, { seq, utterance, timestamp }) {
          const t = record.tutor_audio;
          t.chunks += 1;
          t.bytes += chunk.length;
          t.seconds = t.bytes / 48_000;
          if (timestamp) push(record.tutor_chunks, { seq, utterance, bytes: chunk.length, sent_at: preciseNow() });
        },
        authenticated(childId) {
          record.authenticated_at = preciseNow();
          record.child_id = childId;
        },
        closed(code, reason, by) {
          if (record.close) return;
          record.closed_at = preciseNow();
          record.close = { code, reason, by };
        },
      };
    },
    list: () => sessions,
    clear: () => sessions.splice(0, sessions.length),
  };
}
