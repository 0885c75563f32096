// @ts-check
// WebSocket close codes an endpoint may send (RFC 6455 §7.4): 1000-1003, 1007-1014 and 3000-4999.
export function isSendableCloseCode(code) {
  return (
    Number.isInteger(code) &&
    ((code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999))
  );
}

/** Close reasons are limited to 123 bytes; ours are short ASCII words, but control input may not be. */
export function closeReason(reason) {
  let text = String(reason ?? '');
  while (Buffer.byteLength(text) > 123) text = text.slice(0, -1);
  return text;
}
