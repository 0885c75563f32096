import { describe, expect, it } from 'vitest';
import { shortcutName, shouldIntercept, type KeyPress } from './shortcuts';

const press = (key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress => ({
  key,
  metaKey: false,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe('shortcut names', () => {
  it.each([
    [press('q', { metaKey: true }), 'Cmd+Q'],
    [press('Q', { metaKey: true, shiftKey: true }), 'Cmd+Q'],
    [press('w', { metaKey: true }), 'Cmd+W'],
    [press('W', { metaKey: true, shiftKey: true }), 'Cmd+Shift+W'],
    [press('h', { metaKey: true }), 'Cmd+H'],
    [press('m', { metaKey: true }), 'Cmd+M'],
    [press('w', { ctrlKey: true }), 'Ctrl+W'],
    [press('W', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+W'],
    [press('F4', { altKey: true }), 'Alt+F4'],
    [press('Tab', { metaKey: true }), 'Cmd+Tab'],
    [press('Tab', { altKey: true }), 'Alt+Tab'],
    [press('d', { metaKey: true }), 'Win+D'],
    [press(' ', { metaKey: true }), 'Cmd+Space'],
    [press('F11'), 'F11'],
    [press('r', { metaKey: true }), 'Cmd+R'],
    [press('r', { ctrlKey: true, metaKey: true }), 'Cmd+R'],
    [press('r', { ctrlKey: true }), 'Ctrl+R'],
    // Cmd wins over Ctrl for W: the Cmd row comes first.
    [press('w', { ctrlKey: true, metaKey: true }), 'Cmd+W'],
  ])('%o is %s', (e, name) => expect(shortcutName(e)).toBe(name));

  it.each([
    press('q'),
    press('q', { ctrlKey: true }),
    press('Tab'),
    press('F4'),
    press('d', { ctrlKey: true }),
    press('a', { metaKey: true }),
  ])('%o has no name', (e) => expect(shortcutName(e)).toBeNull());
});

describe('interception by mode', () => {
  it.each([
    ['soft', 'Cmd+Q', true],
    ['soft', 'Alt+F4', true],
    ['soft', 'Ctrl+Shift+W', true],
    ['soft', 'Cmd+Tab', false],
    ['soft', 'F11', false],
    ['strict', 'Cmd+Q', true],
    ['strict', 'Cmd+Tab', true],
    ['strict', 'Ctrl+R', true],
    ['off', 'Cmd+Q', false],
    [null, 'Cmd+Q', false],
    ['strict', null, false],
  ] as const)('%s + %s → %s', (mode, name, expected) => expect(shouldIntercept(mode, name)).toBe(expected));
});
