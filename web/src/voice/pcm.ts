// 16-bit little-endian PCM conversions for the voice link.

/**
 * Host microphone samples → bytes, each sample as a signed 16-bit little-endian value; a missing sample, or one that
 * is not a finite number, as 0. No conversion is attempted on other values: an object's own toString or valueOf
 * could throw.
 */
export function samplesToBytes(samples: ArrayLike<unknown>): Uint8Array {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples.length; i++) {
    const value = samples[i];
    view.setInt16(i * 2, typeof value === 'number' && Number.isFinite(value) ? value : 0, true);
  }
  return bytes;
}

/** Tutor audio bytes → float samples in [−1, 1); an odd trailing byte is dropped. */
export function bytesToFloats(data: ArrayBuffer | ArrayBufferView): Float32Array {
  const bytes =
    data instanceof ArrayBuffer ? new Uint8Array(data) : new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = Math.floor(bytes.byteLength / 2);
  const floats = new Float32Array(count);
  for (let i = 0; i < count; i++) floats[i] = view.getInt16(i * 2, true) / 32768;
  return floats;
}
