// The page's bridge object, window.__KORVIK__, defined before any page script runs (top frame of the app's
// own origin only). invoke(command, args) resolves with the command's JSON answer or rejects with the host's
// error text; listen(event, handler) resolves with a function that stops listening.
(() => {
  if (window.top !== window || window.__KORVIK__) return;
  const REQUEST = 'korvik:bridge-request';
  const RESPONSE = 'korvik:bridge-response';
  const EVENTS = 'korvik:bridge-events';
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  document.addEventListener(RESPONSE, (event) => {
    let message;
    try {
      message = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if (!message.ok) {
      call.reject(String(message.value));
      return;
    }
    try {
      call.resolve(JSON.parse(message.value));
    } catch {
      call.reject('respuesta inválida del host');
    }
  });

  document.addEventListener(EVENTS, (event) => {
    let batch;
    try {
      batch = JSON.parse(event.detail);
    } catch {
      return;
    }
    for (const [name, payload] of batch) {
      const set = listeners.get(name);
      if (!set) continue;
      for (const handler of [...set]) {
        try {
          handler(payload);
        } catch (error) {
          console.error('[korvik] error en el manejador del evento', name, error);
        }
      }
    }
  });

  // A reload or navigation drops the page: its pending calls can never be answered.
  window.addEventListener('pagehide', () => {
    for (const call of pending.values()) call.reject('la página se recargó antes de la respuesta');
    pending.clear();
  });

  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      let detail;
      try {
        detail = JSON.stringify({ id, cmd: String(cmd), args });
      } catch (error) {
        pending.delete(id);
        reject('argumentos no serializables: ' + String(error));
        return;
      }
      document.dispatchEvent(new CustomEvent(REQUEST, { detail }));
    });

  const listen = (name, handler) => {
    if (typeof handler !== 'function') return Promise.reject('el manejador debe ser una función');
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    set.add(handler);
    return invoke('plugin:event|listen', { event: name }).then(
      () => () => {
        set.delete(handler);
        invoke('plugin:event|unlisten', { event: name }).catch(() => {});
      },
      (error) => {
        set.delete(handler);
        throw error;
      },
    );
  };

  Object.defineProperty(window, '__KORVIK__', {
    value: Object.freeze({ invoke, listen }),
    writable: false,
    configurable: false,
  });
})();
