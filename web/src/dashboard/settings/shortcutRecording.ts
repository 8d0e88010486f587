// How the shortcut recorder turns key and mouse events into the shortcut text that the settings
// store ("CommandOrControl+Alt+Q"), and how it names each token for the user.

export const MODIFIER_HINT = 'Requires modifier (Ctrl/Alt/Shift) + Key';

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'OS', 'AltGraph']);

type ModifierState = Pick<KeyboardEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

export function isModifierKey(key: string): boolean {
  return MODIFIER_KEYS.has(key);
}

/** The modifiers an event holds, in the order the settings write them. */
export function heldModifiers(event: ModifierState): string[] {
  const held: string[] = [];
  if (event.ctrlKey || event.metaKey) held.push('CommandOrControl');
  if (event.altKey) held.push('Alt');
  if (event.shiftKey) held.push('Shift');
  return held;
}

/** The token of a key that is not a modifier: "Space", "Q", "Enter", "ArrowUp". */
export function keyToken(key: string): string {
  if (key === ' ') return 'Space';
  if ([...key].length === 1) return key.toUpperCase();
  return key.charAt(0).toUpperCase() + key.slice(1);
}

/** The token of a mouse button: middle and right have their own; every other is the left. */
export function mouseToken(button: number): string {
  if (button === 1) return 'MButton';
  if (button === 2) return 'RButton';
  return 'LButton';
}

/** Modifiers still held while the rest of the shortcut is awaited: "CommandOrControl+...". */
export function pendingPreview(modifiers: readonly string[]): string {
  return modifiers.length ? [...modifiers, '...'].join('+') : '';
}

const NAMES: Record<string, string> = {
  CommandOrControl: 'Ctrl',
  Control: 'Ctrl',
  Alt: 'Alt',
  Shift: 'Shift',
  Meta: 'Win',
  LButton: 'Left Click',
  MButton: 'Middle Click',
  RButton: 'Right Click',
  XButton1: 'Mouse 4',
  XButton2: 'Mouse 5',
};

const MAC_NAMES: Record<string, string> = {
  ...NAMES,
  CommandOrControl: '⌘ Cmd',
  Control: '⌃ Ctrl',
  Alt: '⌥ Option',
  Shift: '⇧ Shift',
  Meta: '⌘ Cmd',
};

export function isMacSystem(): boolean {
  return typeof navigator !== 'undefined' && navigator.userAgent.includes('Mac');
}

/** A token as the user reads it; tokens without a name of their own show as they are. */
export function displayToken(token: string, mac: boolean = isMacSystem()): string {
  const names = mac ? MAC_NAMES : NAMES;
  return Object.hasOwn(names, token) ? names[token] : token;
}

export function shortcutTokens(shortcut: string): string[] {
  return shortcut.split('+').filter(Boolean);
}
