// @ts-check
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SpeechDetector } from '../src/tutoring/voice/speech-detector.js';
import { createSpeechSynth, espeakWav, wavToPcm } from '../src/tutoring/voice/speech.js';
import { pcm16k } from './helpers.js';

describe('speech detection in the child audio', () => {
  const utterance = () => Buffer.concat([pcm16k(400, 6000), pcm16k(900, 0)]);

  test('finds each utterance whatever the frame size, and ignores clicks and noise', () => {
    const stream = Buffer.concat([utterance(), pcm16k(500, 40), utterance(), pcm16k(60, 9000), pcm16k(900, 0)]);
    for (const frameBytes of [2, 321, 640, 3200, stream.length]) {
      const detector = new SpeechDetector();
      let found = 0;
      for (let i = 0; i < stream.length; i += frameBytes) found += detector.push(stream.subarray(i, i + frameBytes));
      assert.equal(found, 2, `frames of ${frameBytes} bytes`);
      assert.ok(Math.abs(detector.seconds - stream.length / 32000) < 1e-9);
    }
  });

  test('a pause shorter than the end silence keeps one utterance', () => {
    const detector = new SpeechDetector({ endSilenceMs: 700 });
    const found = detector.push(Buffer.concat([pcm16k(300, 6000), pcm16k(300, 0), pcm16k(300, 6000), pcm16k(800, 0)]));
    assert.equal(found, 1);
  });

  test('espeak-ng Spanish speech resampled to 16 kHz counts as speech', async () => {
    const pcm = await wavToPcm(await espeakWav('Son tres manzanas.'), 16000);
    const detector = new SpeechDetector();
    assert.equal(detector.push(Buffer.concat([pcm, pcm16k(1000, 0)])), 1);
    assert.ok(detector.rms > 500);
  });

  test('tutor speech is 24 kHz s16le mono, cached per sentence', async () => {
    const synth = createSpeechSynth();
    const pcm = await synth('¡Hola! Soy Korvik.');
    assert.equal(pcm.length % 2, 0);
    const seconds = pcm.length / 48000;
    assert.ok(seconds > 0.5 && seconds < 5, `${seconds} s`);
    assert.equal(await synth('¡Hola! Soy Korvik.'), pcm);
  });
});
