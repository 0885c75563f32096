// Finds the child's utterances in the upstream PCM (16 kHz, mono, s16le) by energy: a stretch of at
// least `minSpeechMs` of 20 ms windows whose RMS reaches `threshold`, ended by `endSilenceMs` of
// quieter windows. Durations are counted in audio time, so the result does not depend on how the
// frames are batched or how fast they arrive.
export const UPSTREAM_SAMPLE_RATE = 16_000;

export class SpeechDetector {
  constructor({ threshold = 500, minSpeechMs = 120, endSilenceMs = 700, sampleRate = UPSTREAM_SAMPLE_RATE } = {}) {
    this.threshold = threshold;
    this.minSpeechMs = minSpeechMs;
    this.endSilenceMs = endSilenceMs;
    this.windowSamples = Math.round(sampleRate / 50);
    this.windowMs = 20;
    this.pending = Buffer.alloc(0);
    this.speechMs = 0;
    this.silenceMs = 0;
    this.totalSamples = 0;
    this.sumSquares = 0;
    this.peakWindowRms = 0;
    this.utterances = 0;
  }

  /** Feeds one frame; answers the number of utterances that ended within it. */
  push(frame) {
    let data = this.pending.length ? Buffer.concat([this.pending, frame]) : frame;
    const usable = data.length - (data.length % 2);
    const samples = usable / 2;
    for (let i = 0; i < samples; i += 1) {
      const v = data.readInt16LE(i * 2);
      this.sumSquares += v * v;
    }
    this.totalSamples += samples;
    this.pending = Buffer.from(data.subarray(usable));

    // Windows are taken over the whole stream, carrying partial windows over to the next frame.
    data = Buffer.concat([this.windowCarry ?? Buffer.alloc(0), data.subarray(0, usable)]);
    const windowBytes = this.windowSamples * 2;
    let ended = 0;
    let offset = 0;
    for (; offset + windowBytes <= data.length; offset += windowBytes) {
      let sq = 0;
      for (let i = 0; i < this.windowSamples; i += 1) {
        const v = data.readInt16LE(offset + i * 2);
        sq += v * v;
      }
      const rms = Math.sqrt(sq / this.windowSamples);
      if (rms > this.peakWindowRms) this.peakWindowRms = rms;
      ended += this.#step(rms >= this.threshold);
    }
    this.windowCarry = Buffer.from(data.subarray(offset));
    return ended;
  }

  #step(loud) {
    if (loud) {
      this.speechMs += this.windowMs;
      this.silenceMs = 0;
      return 0;
    }
    if (this.speechMs < this.minSpeechMs) {
      this.speechMs = 0;
      return 0;
    }
    this.silenceMs += this.windowMs;
    if (this.silenceMs < this.endSilenceMs) return 0;
    this.speechMs = 0;
    this.silenceMs = 0;
    this.utterances += 1;
    return 1;
  }

  get seconds() {
    return this.totalSamples / UPSTREAM_SAMPLE_RATE;
  }

  get rms() {
    return this.totalSamples ? Math.sqrt(this.sumSquares / this.totalSamples) : 0;
  }
}

/** RMS of a s16le buffer. */
export function rmsOf(buffer) {
  const samples = Math.floor(buffer.length / 2);
  if (!samples) return 0;
  let sq = 0;
  for (let i = 0; i < samples; i += 1) {
    const v = buffer.readInt16LE(i * 2);
    sq += v * v;
  }
  return Math.sqrt(sq / samples);
}
