// Runs in the bridge's isolated script world, top frame only, and only on the app's own origin. It is the
// one place that can reach the host's message handler; the page talks to it through DOM events carrying
// JSON text, so no object of this world ever leaks into the page's world.
(() => {
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.korvik;
  if (!handler) return;
  const REQUEST = 'korvik:bridge-request';
  const RESPONSE = 'korvik:bridge-response';
  const EVENTS = 'korvik:bridge-events';

  const respond = (id, ok, value) => {
    document.dispatchEvent(new CustomEvent(RESPONSE, { detail: JSON.stringify({ id, ok, value }) }));
  };

  document.addEventListener(REQUEST, (event) => {
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!request || typeof request.id !== 'number' || typeof request.cmd !== 'string') return;
    handler.postMessage(JSON.stringify({ cmd: request.cmd, args: request.args ?? {} })).then(
      (answer) => respond(request.id, true, answer),
      (error) => respond(request.id, false, String(error && error.message !== undefined ? error.message : error)),
    );
  });

  // The host delivers batches of events here (one script evaluation per batch).
  window.__korvikDeliver = (batchJson) => {
    document.dispatchEvent(new CustomEvent(EVENTS, { detail: batchJson }));
  };
})();
