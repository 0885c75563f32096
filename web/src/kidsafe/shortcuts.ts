// Names of the keyboard shortcuts that would close, hide or leave the window.
import type { KidSafeMode } from './commands';

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The shortcut's name, first matching row wins; null for any other key press. */
export function shortcutName(e: KeyPress): string | null {
  const key = (e.key ?? '').toLowerCase();
  const cmd = e.metaKey;
  if (cmd && key === 'q') return 'Cmd+Q';
  if (cmd && key === 'w') return e.shiftKey ? 'Cmd+Shift+W' : 'Cmd+W';
  if (cmd && key === 'h') return 'Cmd+H';
  if (cmd && key === 'm') return 'Cmd+M';
  if (e.ctrlKey && key === 'w') return e.shiftKey ? 'Ctrl+Shift+W' : 'Ctrl+W';
  if (e.altKey && key === 'f4') return 'Alt+F4';
  if (cmd && key === 'tab') return 'Cmd+Tab';
  if (e.altKey && key === 'tab') return 'Alt+Tab';
  if (cmd && key === 'd') return 'Win+D';
  if (cmd && (key === ' ' || key === 'spacebar')) return 'Cmd+Space';
  if (key === 'f11') return 'F11';
  if ((cmd || e.ctrlKey) && key === 'r') return cmd ? 'Cmd+R' : 'Ctrl+R';
  return null;
}

export const CLOSE_SHORTCUTS: ReadonlySet<string> = new Set([
  'Cmd+Q',
  'Cmd+W',
  'Cmd+Shift+W',
  'Ctrl+W',
  'Ctrl+Shift+W',
  'Alt+F4',
]);

/** Soft mode stops only the close shortcuts; strict stops every named one; no mode or "off" stops none. */
export function shouldIntercept(mode: KidSafeMode | null, name: string | null): boolean {
  if (mode === null || mode === 'off' || name === null) return false;
  if (mode === 'soft') return CLOSE_SHORTCUTS.has(name);
  return true;
}
