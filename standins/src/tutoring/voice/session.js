// @ts-check
// One voice link connection: the "auth" gate, then the scripted lesson, with the child's audio,
// snapshots and answers recorded as they arrive.
import { FrameWatch } from './frame-watch.js';
import { buildLessonVariant } from './lesson-variants.js';
import { Mailbox } from './mailbox.js';
import { sendPaced } from './pacer.js';
import { SpeechDetector } from './speech-detector.js';

export const CLOSE = { normal: 1000, internal: 1011, frameTimeout: 4002, authInvalid: 4003, rateLimited: 4029 };

const isCount = (v) => Number.isInteger(v) && v >= 0;

export class VoiceSession {
  constructor(ws, { store, settings, synthesize, recorder, mediaBaseUrl, logger, isRateLimited, fault = null }) {
    this.ws = ws;
    // A fault the test asked for when this session opened: 'no_session_ready' or 'reject_auth'.
    this.fault = fault;
    // Set by stall(): nothing more leaves this side (a service that hangs).
    this.silent = false;
    this.store = store;
    this.settings = settings;
    this.synthesize = synthesize;
    this.mediaBaseUrl = mediaBaseUrl;
    this.logger = logger;
    this.isRateLimited = isRateLimited;
    this.rec = recorder.open({ settings });
    this.state = 'awaiting_auth';
    this.mailbox = new Mailbox();
    this.detector = new SpeechDetector({ threshold: settings.speech_threshold, endSilenceMs: settings.end_silence_ms });
    this.frameWatch = new FrameWatch(settings.frame_timeout_ms, () => this.close(CLOSE.frameTimeout, 'frame_timeout'));
    this.utteranceSeq = 0; // child utterances heard
    this.spokenCount = 0; // tutor utterances sent
    this.chunkSeq = 0;
    this.currentEnrichment = null;

    this.authTimer = setTimeout(() => this.close(CLOSE.authInvalid, 'auth_timeout'), settings.auth_timeout_ms);
    ws.on('message', (data, isBinary) => this.#onMessage(data, isBinary));
    ws.on('close', (code, reason) => this.#onClose(code, reason.toString()));
    ws.on('error', (err) => logger.warn('Error en el enlace de voz', { error: String(err.message ?? err) }));
  }

  get isOpen() {
    return this.ws.readyState === this.ws.OPEN && !this.silent;
  }

  send(message) {
    if (!this.isOpen) return;
    this.ws.send(JSON.stringify(message));
    this.rec.sent(message);
  }

  close(code, reason) {
    if (this.state === 'closed' || this.state === 'closing') return;
    this.state = 'closing';
    this.rec.closed(code, reason, 'server');
    this.logger.info('Cerrando el enlace de voz', { code, reason });
    this.ws.close(code, reason);
    this.#teardown();
  }

  #teardown() {
    clearTimeout(this.authTimer);
    this.frameWatch.stop();
    this.mailbox.close();
  }

  #onClose(code, reason) {
    this.rec.closed(code, reason, 'client');
    this.state = 'closed';
    this.#teardown();
  }

  #onMessage(data, isBinary) {
    if (this.state === 'awaiting_auth') return this.#authenticate(data, isBinary);
    if (this.state !== 'running') return undefined;
    if (isBinary) return this.#onAudio(data);
    let message;
    try {
      message = JSON.parse(data.toString('utf8'));
    } catch {
      this.rec.invalidText();
      return undefined;
    }
    const type = typeof message?.type === 'string' ? message.type : '(sin tipo)';
    this.rec.text(type);
    if (type === 'video_frame') this.rec.videoFrame(message.data);
    else if (type === 'enrichment_done') this.#onEnrichmentDone();
    else if (type === 'evaluation_answer') this.#onAnswer(message);
    return undefined;
  }

  #authenticate(data, isBinary) {
    let message = null;
    if (!isBinary) {
      try {
        message = JSON.parse(data.toString('utf8'));
      } catch {
        message = null;
      }
    }
    if (message?.type !== 'auth' || typeof message.child_id !== 'string' || typeof message.token !== 'string') {
      return this.close(CLOSE.authInvalid, 'auth_required');
    }
    const grant = this.store.checkSessionToken(message.token, message.child_id);
    if (!grant || this.fault === 'reject_auth') return this.close(CLOSE.authInvalid, 'auth_invalid');
    if (this.isRateLimited()) return this.close(CLOSE.rateLimited, 'rate_limited');
    clearTimeout(this.authTimer);
    this.rec.authenticated(message.child_id);
    this.state = 'running';
    this.grant = grant;
    this.logger.info('Enlace de voz autenticado', {
      child_id: message.child_id,
      session_id: this.rec.record.session_id,
    });
    // A service that never says "session_ready": it takes what comes and answers nothing.
    if (this.fault === 'no_session_ready') return undefined;
    this.#runLesson().catch((err) => {
      this.logger.error('La lección guionada falló', { error: String(err?.stack ?? err) });
      this.close(CLOSE.internal, 'internal_error');
    });
    return undefined;
  }

  #onAudio(frame) {
    this.frameWatch.feed();
    const ended = this.detector.push(frame);
    this.rec.audioFrame(frame, this.detector);
    for (let i = 0; i < ended; i += 1) this.mailbox.post('utterance', (this.utteranceSeq += 1));
  }

  #onEnrichmentDone() {
    const assetId = this.currentEnrichment;
    this.rec.enrichmentDone(assetId);
    if (assetId) this.mailbox.post('enrichment_done', assetId);
  }

  #onAnswer(message) {
    const valid = isCount(message.index) && isCount(message.choice);
    this.rec.answer({ index: message.index, choice: message.choice, valid });
    if (valid) this.mailbox.post('answer', { index: message.index, choice: message.choice });
  }

  /**
   * A service that hangs: nothing more is sent, and with `reading` false the socket is not read either, so the
   * peer's writes back up in its own send buffer. The link's own deadlines stay off: only the peer may end it.
   */
  stall({ reading }) {
    this.silent = true;
    clearTimeout(this.authTimer);
    this.frameWatch.stop();
    if (!reading) this.ws._socket?.pause();
  }

  /** Sends `audioSeconds` of tutor audio and `transcriptions` text messages at once, without recording them. */
  flood({ audioSeconds, transcriptions }) {
    if (!this.isOpen) return 0;
    const second = Buffer.alloc(48_000);
    for (let i = 0; i < second.length; i += 2) second.writeInt16LE(Math.round(8000 * Math.sin(i / 20)), i);
    for (let s = 0; s < audioSeconds; s += 1) this.ws.send(second);
    for (let n = 1; n <= transcriptions; n += 1)
      this.ws.send(JSON.stringify({ type: 'transcription', text: `Inundación ${n}` }));
    return audioSeconds * second.length;
  }

  /** Lets a held lesson go on (POST /__control/voice/next). */
  next() {
    this.mailbox.post('next', true);
  }

  async speak(text) {
    const pcm = await this.synthesize(text);
    if (!this.isOpen || this.state !== 'running') return;
    // The child talking over the tutor is not an answer to what the tutor says next.
    this.mailbox.drop('utterance');
    this.frameWatch.suspend();
    const utterance = (this.spokenCount += 1);
    await sendPaced(pcm, {
      chunkMs: this.settings.chunk_ms,
      pace: this.settings.pace,
      isOpen: () => this.isOpen && this.state === 'running',
      send: (chunk) => this.ws.send(chunk),
      onChunk: (chunk) =>
        this.rec.tutorChunk(chunk, { seq: (this.chunkSeq += 1), utterance, timestamp: this.settings.timestamp_chunks }),
    });
    if (!this.isOpen || this.state !== 'running') return;
    this.send({ type: 'turn_complete', text });
    this.frameWatch.resume();
  }

  async #runLesson() {
    const sessionId = this.rec.record.session_id;
    this.send({ type: 'session_ready', session_id: sessionId });
    const actions = buildLessonVariant(this.settings.lesson, {
      childName: this.grant.child?.name ?? this.grant.childName,
      agendaTitle: this.grant.agenda?.title,
      tiers: this.grant.child?.active_brains,
      mediaBaseUrl: this.mediaBaseUrl,
      gameType: this.settings.game_type,
    });
    for (const action of actions) {
      if (!this.isOpen || this.state !== 'running') return;
      await this.#perform(action);
    }
  }

  async #perform(action) {
    const s = this.settings;
    switch (action.do) {
      case 'send':
        this.send(action.message);
        break;
      case 'speak':
        await this.speak(action.text);
        break;
      case 'listen': {
        const heard = await this.mailbox.wait('utterance', s.answer_wait_ms);
        if (heard !== null) {
          this.send({ type: 'transcription', text: action.heard });
          if (action.praise) await this.speak(action.praise);
        } else if (action.nudge) {
          await this.speak(action.nudge);
        }
        break;
      }
      case 'enrichment':
        this.currentEnrichment = action.message.asset_id;
        this.mailbox.drop('enrichment_done');
        this.send(action.message);
        await this.mailbox.wait('enrichment_done', s.enrichment_wait_ms, (id) => id === action.message.asset_id);
        this.currentEnrichment = null;
        break;
      case 'quiz': {
        this.quizScore = 0;
        this.send({ type: 'evaluation_start', total: action.questions.length });
        for (const [index, q] of action.questions.entries()) {
          if (!this.isOpen) return;
          this.send({ type: 'evaluation_question', index, total: action.questions.length, q: q.q, options: q.options });
          const answer = await this.mailbox.wait('answer', s.quiz_wait_ms, (a) => a.index === index);
          const correct = answer !== null && answer.choice === q.answer_idx;
          if (correct) this.quizScore += 1;
          this.send({
            type: 'evaluation_feedback',
            index,
            correct,
            answer_idx: q.answer_idx,
            explanation: q.explanation,
          });
          await this.speak(correct ? '¡Correcto!' : q.explanation);
          if (action.holdAfterFeedback) await this.mailbox.wait('next', s.enrichment_wait_ms);
        }
        this.quizTotal = action.questions.length;
        break;
      }
      case 'wrap_up':
        this.send({
          type: 'wrap_up',
          steps_completed: action.steps,
          quiz_score: this.quizScore ?? 0,
          quiz_total: this.quizTotal ?? 0,
        });
        break;
      case 'hold':
        // The test looks at the card on show, then says "next".
        await this.mailbox.wait('next', s.enrichment_wait_ms);
        break;
      case 'close':
        this.close(CLOSE.normal, 'lesson_complete');
        break;
      default:
        throw new Error(`Acción desconocida: ${action.do}`);
    }
  }
}
