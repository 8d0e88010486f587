import { describe, expect, it, vi } from 'vitest';
import {
  formatShortcutForDisplay,
  matchesShortcutEvent,
  normalizeShortcut,
  notifyShortcutRegistrationError,
  sanitizeShortcut,
} from './shortcuts';

describe('normalizeShortcut', () => {
  it.each([
    ['ctrl + shift + k', 'CommandOrControl+Shift+K'],
    ['Shift+Ctrl+K', 'Shift+CommandOrControl+K'],
    ['Ctrl+Control+A+B', 'CommandOrControl+B'],
    ['command or control+space', 'CommandOrControl+Space'],
    ['Command  Or   Control + Space', 'CommandOrControl+Space'],
    ['cmd or ctrl+q', 'CommandOrControl+Q'],
    ['command or con+x', 'CommandOrControl+X'],
    ['alt+mouse4', 'Alt+XButton1'],
    ['win+f5', 'Meta+F5'],
    ['pageup+alt', 'Alt+Pageup'],
    ['super+esc', 'Meta+Escape'],
    ['ALT+return', 'Alt+Enter'],
    ['ctrl+rightclick', 'CommandOrControl+RButton'],
    ['  alt ++ 1 ', 'Alt+1'],
    ['k', 'K'],
    ['Alt', 'Alt'],
    ['', ''],
    ['   ', ''],
    [undefined, ''],
    [42, ''],
  ])('%j → %j', (input, expected) => {
    expect(normalizeShortcut(input)).toBe(expected);
  });

  // Long runs of blanks that no "+" follows: no pattern may try every split of them.
  it('reads a text of any length in one pass', () => {
    const run = ' '.repeat(300_000);
    expect(normalizeShortcut(`alt +${run}shift+k`)).toBe('Alt+Shift+K');
    expect(normalizeShortcut(`alt + shift${run}k`)).toBe('Alt+Shiftk');
    expect(normalizeShortcut(`alt${run}+ k`)).toBe('Alt+K');
  });
});

describe('sanitizeShortcut', () => {
  it.each([
    ['K', 'Alt+Q', 'Alt+Q'],
    ['Ctrl+Shift', undefined, 'CommandOrControl+Shift'],
    [undefined, undefined, ''],
    ['RButton', 'CommandOrControl+LButton', 'CommandOrControl+LButton'],
    ['ctrl+lbutton', 'Alt+Q', 'CommandOrControl+LButton'],
  ])('%j with fallback %j → %j', (input, fallback, expected) => {
    expect(sanitizeShortcut(input, fallback)).toBe(expected);
  });
});

describe('formatShortcutForDisplay', () => {
  it.each([
    ['CommandOrControl+LButton', 'Ctrl+LClick'],
    ['meta+escape', 'Win+Esc'],
    ['alt+mouse5', 'Alt+Mouse5'],
    ['ctrl+mbutton', 'Ctrl+MClick'],
    ['Shift+Space', 'Shift+Space'],
    ['', ''],
  ])('%j → %j', (input, expected) => {
    expect(formatShortcutForDisplay(input)).toBe(expected);
  });
});

describe('matchesShortcutEvent', () => {
  const press = (init: Partial<KeyboardEvent>) => ({
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    key: '',
    code: '',
    ...init,
  });

  it.each([
    ['Alt+Q', press({ altKey: true, key: 'q', code: 'KeyQ' }), true],
    ['Alt+Q', press({ altKey: true, shiftKey: true, key: 'Q', code: 'KeyQ' }), false],
    ['Alt+Q', press({ key: 'q', code: 'KeyQ' }), false],
    ['CommandOrControl+Space', press({ metaKey: true, code: 'Space', key: ' ' }), true],
    ['CommandOrControl+Space', press({ ctrlKey: true, key: ' ' }), true],
    ['CommandOrControl+Space', press({ ctrlKey: true, altKey: true, code: 'Space' }), false],
    ['Alt+1', press({ altKey: true, key: '¡', code: 'Digit1' }), true],
    ['Alt+K', press({ altKey: true, key: 'k', code: 'KeyK' }), true],
    ['Meta+F5', press({ metaKey: true, key: 'F5', code: 'F5' }), true],
    ['Meta+F5', press({ key: 'F5', code: 'F5' }), false],
    ['Alt+H', press({ altKey: true, metaKey: true, key: 'h', code: 'KeyH' }), false],
    ['Alt+Enter', press({ altKey: true, key: 'Enter', code: 'NumpadEnter' }), true],
    ['Shift+Escape', press({ shiftKey: true, key: 'Escape', code: 'Escape' }), true],
    ['Alt', press({ altKey: true, key: 'Alt', code: 'AltLeft' }), false],
    ['', press({ altKey: true, key: 'q' }), false],
  ])('%s with %j → %s', (shortcut, event, expected) => {
    expect(matchesShortcutEvent(event, shortcut)).toBe(expected);
  });
});

it('notifyShortcutRegistrationError writes one console error and names an empty shortcut "unset"', () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const cause = new Error('taken');
  notifyShortcutRegistrationError('Dashboard', 'Alt+H', cause);
  notifyShortcutRegistrationError('Voice', '', cause);
  expect(error.mock.calls).toEqual([
    ['Failed to register Dashboard shortcut (Alt+H):', cause],
    ['Failed to register Voice shortcut (unset):', cause],
  ]);
});
