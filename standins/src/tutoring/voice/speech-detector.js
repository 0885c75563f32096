// @ts-check
// Finds the child's utterances in the upstream PCM (16 kHz, mono, s16le) by energy: a stretch of at
// least `minSpeechMs` of 20 ms windows whose RMS reaches `threshold`, ended by `endSilenceMs` of
// quieter windows. Durations are counted in audio time, so the result does not depend on how the
// frames are batched or how fast they arrive.
export const UPSTREAM_SAMPLE_RATE = 16_000;

const sumOfSquares = (buf, offset, samples) => {
  let sq = 0;
  for (let i = 0; i < samples; i += 1) {
    const v = buf.readInt16LE(offset + i * 2);
    sq += v * v;
  }
  return sq;
};

export class SpeechDetector {
  constructor({ threshold = 500, minSpeechMs = 120, endSilenceMs = 700, sampleRate = UPSTREAM_SAMPLE_RATE } = {}) {
    this.threshold = threshold;
    this.minSpeechMs = minSpeechMs;
    this.endSilenceMs = endSilenceMs;
    this.sampleRate = sampleRate;
    this.windowSamples = Math.round(sampleRate / 50);
    this.windowMs = 20;
    this.carry = Buffer.alloc(0); // bytes not yet part of a whole 20 ms window
    this.speechMs = 0;
    this.silenceMs = 0;
    this.windowedSamples = 0;
    this.windowedSquares = 0;
    this.peakWindowRms = 0;
    this.utterances = 0;
  }

  /** Feeds one frame; answers the number of utterances that ended within it. */
  push(frame) {
    const data = this.carry.length ? Buffer.concat([this.carry, frame]) : frame;
    const windowBytes = this.windowSamples * 2;
    let ended = 0;
    let offset = 0;
    for (; offset + windowBytes <= data.length; offset += windowBytes) {
      const sq = sumOfSquares(data, offset, this.windowSamples);
      this.windowedSamples += this.windowSamples;
      this.windowedSquares += sq;
      const rms = Math.sqrt(sq / this.windowSamples);
      if (rms > this.peakWindowRms) this.peakWindowRms = rms;
      ended += this.#step(rms >= this.threshold);
    }
    this.carry = Buffer.from(data.subarray(offset));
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

  get #carrySamples() {
    return Math.floor(this.carry.length / 2);
  }

  /** Seconds of audio received so far. */
  get seconds() {
    return (this.windowedSamples + this.#carrySamples) / this.sampleRate;
  }

  /** RMS of everything received so far. */
  get rms() {
    const samples = this.windowedSamples + this.#carrySamples;
    return samples ? Math.sqrt((this.windowedSquares + sumOfSquares(this.carry, 0, this.#carrySamples)) / samples) : 0;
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
