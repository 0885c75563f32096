// @ts-check
// Events from the child (utterances, enrichment_done, quiz answers) queued until the lesson asks for
// them; a wait ends with the event, with null after its time limit, or with null when the link closes.
export class Mailbox {
  constructor() {
    this.queues = new Map();
    this.waiters = new Set();
    this.closed = false;
  }

  post(kind, value) {
    if (this.closed) return;
    for (const w of this.waiters) {
      if (w.kind === kind && w.accept(value)) {
        this.#settle(w, value);
        return;
      }
    }
    if (!this.queues.has(kind)) this.queues.set(kind, []);
    this.queues.get(kind).push(value);
  }

  drop(kind) {
    this.queues.delete(kind);
  }

  wait(kind, timeoutMs, accept = () => true) {
    const queue = this.queues.get(kind) ?? [];
    const index = queue.findIndex(accept);
    if (index >= 0) return Promise.resolve(queue.splice(index, 1)[0]);
    if (this.closed) return Promise.resolve(null);
    return new Promise((resolvePromise) => {
      const waiter = { kind, accept, resolve: resolvePromise };
      waiter.timer = setTimeout(() => this.#settle(waiter, null), timeoutMs);
      this.waiters.add(waiter);
    });
  }

  #settle(waiter, value) {
    clearTimeout(waiter.timer);
    this.waiters.delete(waiter);
    waiter.resolve(value);
  }

  close() {
    this.closed = true;
    for (const w of [...this.waiters]) this.#settle(w, null);
  }
}
