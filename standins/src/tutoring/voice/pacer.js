// @ts-check
// Sends tutor PCM as binary chunks of `chunkMs` each. In "realtime" pace chunk n leaves at start + n ×
// chunkMs (scheduled against the start, so timer lateness does not add up); in "fast" pace all chunks
// leave at once, for tests.
import { setTimeout as sleep } from 'node:timers/promises';

export async function sendPaced(pcm, { chunkMs = 30, sampleRate = 24_000, pace = 'realtime', send, isOpen, onChunk }) {
  const chunkBytes = Math.max(2, Math.round((chunkMs / 1000) * sampleRate) * 2);
  const started = performance.now();
  let sent = 0;
  for (let offset = 0, n = 0; offset < pcm.length; offset += chunkBytes, n += 1) {
    if (!isOpen()) return sent;
    if (pace === 'realtime') {
      const wait = started + n * chunkMs - performance.now();
      if (wait > 1) await sleep(wait);
      if (!isOpen()) return sent;
    }
    const chunk = pcm.subarray(offset, Math.min(offset + chunkBytes, pcm.length));
    send(chunk);
    onChunk?.(chunk);
    sent += 1;
  }
  return sent;
}
