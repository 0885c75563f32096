// The host bridge. This is the only module that knows the desktop shell's bridge object.

export type Unlisten = () => void;

interface ShellBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __KORVIK__?: ShellBridge;
  }
}

function bridge(): ShellBridge {
  const b = typeof window !== 'undefined' ? window.__KORVIK__ : undefined;
  if (!b) throw new Error('Korvik Desktop no disponible: esta página no corre dentro de la app.');
  return b;
}

/** True when the page runs inside the desktop shell. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && typeof window.__KORVIK__ !== 'undefined';
}

/** Calls a host command; rejects with the host's error text (a plain string). */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return bridge().invoke(command, args ?? {}) as Promise<T>;
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

/** Subscribes to a host event; resolves with the unsubscribe operation. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  try {
    return bridge().listen(event, (payload) => handler(payload as T));
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

/** Opens a URL in the user's default browser through the shell's opener. */
export async function openInDefaultBrowser(url: string): Promise<void> {
  await invoke('plugin:shell|open', { path: url });
}

/** Text of a rejection from the host or elsewhere, for messages and logs. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}
