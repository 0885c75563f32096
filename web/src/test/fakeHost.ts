// A stand-in for the desktop shell's bridge object: records every command and lets tests emit host events.
type Handler = (payload: unknown) => void;
type Responder = (args: Record<string, unknown>) => unknown | Promise<unknown>;

export interface FakeHost {
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** Answers for commands; a function may throw/reject with a string to fail like the host. */
  responders: Map<string, Responder>;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  callsOf(command: string): Array<Record<string, unknown>>;
}

export function installFakeHost(responders: Record<string, Responder> = {}): FakeHost {
  const listeners = new Map<string, Set<Handler>>();
  const host: FakeHost = {
    calls: [],
    responders: new Map(Object.entries(responders)),
    emit(event, payload) {
      for (const h of [...(listeners.get(event) ?? [])]) h(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    callsOf: (command) => host.calls.filter((c) => c.command === command).map((c) => c.args),
  };
  window.__KORVIK__ = {
    async invoke(command, args = {}) {
      host.calls.push({ command, args });
      const responder = host.responders.get(command);
      return responder ? responder(args) : null;
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set<Handler>();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  return host;
}
