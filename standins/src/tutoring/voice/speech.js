// @ts-check
// Tutor speech: espeak-ng's Spanish voice, resampled by sox to the voice link's downstream format
// (24 kHz, mono, signed 16-bit little-endian). The text goes in on standard input, never on the
// command line, so a child's name cannot be read as an option.
import { spawn } from 'node:child_process';

export const TUTOR_SAMPLE_RATE = 24_000;
const SYNTH_TIMEOUT_MS = 15_000;

function run(command, args, input) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    const timer = setTimeout(() => child.kill('SIGKILL'), SYNTH_TIMEOUT_MS);
    child.stdout.on('data', (c) => out.push(c));
    child.stderr.on('data', (c) => err.push(c));
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.on('close', (code) => {
      clearTimeout(timer);
      if (code === 0) resolvePromise(Buffer.concat(out));
      else reject(new Error(`${command} terminó con código ${code}: ${Buffer.concat(err).toString().trim()}`));
    });
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

/** Speaks `text` to a WAV file image with espeak-ng. */
export const espeakWav = (text, voice = 'es') => run('espeak-ng', ['-v', voice, '--stdout'], text);

/** Converts a WAV image to raw PCM at `rate` Hz, mono, s16le. */
export const wavToPcm = (wav, rate = TUTOR_SAMPLE_RATE) =>
  run(
    'sox',
    ['-t', 'wav', '-', '-t', 'raw', '-r', String(rate), '-c', '1', '-e', 'signed-integer', '-b', '16', '-L', '-'],
    wav,
  );

/** Wraps raw s16le mono PCM in a WAV header. */
export function pcmToWav(pcm, rate = TUTOR_SAMPLE_RATE) {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + pcm.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([header, pcm]);
}

/** A soft two-tone chime, used when speech synthesis is unavailable so the lesson still has audio. */
export function fallbackChime(durationMs = 600, rate = TUTOR_SAMPLE_RATE) {
  const samples = Math.round((durationMs / 1000) * rate);
  const pcm = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1) {
    const f = i < samples / 2 ? 523.25 : 659.25;
    pcm.writeInt16LE(Math.round(6000 * Math.sin((2 * Math.PI * f * i) / rate)), i * 2);
  }
  return pcm;
}

/** Synthesiser with a small cache: the scripted lesson says the same sentences every time. */
/** @param {{ voice?: string, logger?: import('../../log.js').Logger, cacheLimit?: number }} [options] */
export function createSpeechSynth({ voice = 'es', logger, cacheLimit = 128 } = {}) {
  const cache = new Map();
  let warned = false;
  return async function synthesize(text) {
    const hit = cache.get(text);
    if (hit) return hit;
    let pcm;
    try {
      pcm = await wavToPcm(await espeakWav(text, voice));
    } catch (err) {
      if (!warned)
        logger?.warn('No se pudo sintetizar la voz con espeak-ng/sox; se envía un tono', {
          error: String(err.message ?? err),
        });
      warned = true;
      return fallbackChime();
    }
    if (cache.size >= cacheLimit) cache.delete(cache.keys().next().value);
    cache.set(text, pcm);
    return pcm;
  };
}
