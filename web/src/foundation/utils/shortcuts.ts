// The shortcut string: modifiers first (each once, in the order they were first typed), then at
// most one key or mouse-button token, joined by "+". The same text goes to the global-shortcut
// service and, split on "+", to the capture combination.

const MODIFIERS = ['CommandOrControl', 'Alt', 'Shift', 'Meta'] as const;
const MODIFIER_SET = new Set<string>(MODIFIERS);

const ALIASES: Record<string, string> = {
  ctrl: 'CommandOrControl',
  control: 'CommandOrControl',
  cmd: 'CommandOrControl',
  command: 'CommandOrControl',
  commandorcontrol: 'CommandOrControl',
  cmdorctrl: 'CommandOrControl',
  commandorcon: 'CommandOrControl',
  meta: 'Meta',
  win: 'Meta',
  windows: 'Meta',
  super: 'Meta',
  alt: 'Alt',
  shift: 'Shift',
  space: 'Space',
  enter: 'Enter',
  return: 'Enter',
  esc: 'Escape',
  escape: 'Escape',
  tab: 'Tab',
  backspace: 'Backspace',
  up: 'Up',
  down: 'Down',
  left: 'Left',
  right: 'Right',
  lbutton: 'LButton',
  leftclick: 'LButton',
  rbutton: 'RButton',
  rightclick: 'RButton',
  mbutton: 'MButton',
  middleclick: 'MButton',
  xbutton1: 'XButton1',
  mouse4: 'XButton1',
  xbutton2: 'XButton2',
  mouse5: 'XButton2',
};

const DISPLAY_NAMES: Record<string, string> = {
  CommandOrControl: 'Ctrl',
  Control: 'Ctrl',
  Meta: 'Win',
  Super: 'Win',
  Command: 'Cmd',
  LButton: 'LClick',
  RButton: 'RClick',
  MButton: 'MClick',
  XButton1: 'Mouse4',
  XButton2: 'Mouse5',
  Escape: 'Esc',
};

function canonicalToken(token: string): string {
  const alias = ALIASES[token.toLowerCase()];
  if (alias) return alias;
  if (token.length === 1) return token.toUpperCase();
  return token[0].toUpperCase() + token.slice(1).toLowerCase();
}

/** The canonical shortcut string, or "" for a value that is empty or not text. */
export function normalizeShortcut(value: unknown): string {
  if (typeof value !== 'string') return '';
  const compact = value
    .trim()
    // Spelled-out forms people type, with any blanks between the words.
    .replace(/command\s*or\s*control/gi, 'CommandOrControl')
    .replace(/cmd\s*or\s*ctrl/gi, 'CommandOrControl')
    .replace(/command\s*or\s*con\b/gi, 'CommandOrControl')
    // Every blank goes, those around "+" with them: one pass, in time linear in the text.
    .replace(/\s+/g, '');

  const modifiers: string[] = [];
  let key = '';
  for (const raw of compact.split('+')) {
    if (!raw) continue;
    const token = canonicalToken(raw);
    if (MODIFIER_SET.has(token)) {
      if (!modifiers.includes(token)) modifiers.push(token);
    } else {
      key = token;
    }
  }
  return [...modifiers, ...(key ? [key] : [])].join('+');
}

/** The normalised shortcut when it has at least two tokens, else the fallback. */
export function sanitizeShortcut(value: unknown, fallback = ''): string {
  const normalized = normalizeShortcut(value);
  return normalized.split('+').length >= 2 ? normalized : fallback;
}

export function formatShortcutForDisplay(value: unknown): string {
  const normalized = normalizeShortcut(value);
  if (!normalized) return '';
  return normalized
    .split('+')
    .map((token) => DISPLAY_NAMES[token] ?? token)
    .join('+');
}

/** Reports a failed global-shortcut registration to the console only. */
export function notifyShortcutRegistrationError(label: string, shortcut: string, error: unknown): void {
  console.error(`Failed to register ${label} shortcut (${shortcut || 'unset'}):`, error);
}

export type ShortcutKeyEvent = Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey' | 'key' | 'code'>;

export function matchesShortcutEvent(event: ShortcutKeyEvent, shortcut: unknown): boolean {
  const normalized = normalizeShortcut(shortcut);
  if (!normalized) return false;
  const tokens = normalized.toLowerCase().split('+');

  const wantControl = tokens.includes('commandorcontrol');
  const wantAlt = tokens.includes('alt');
  const wantShift = tokens.includes('shift');
  const wantMeta = tokens.includes('meta');
  // Meta stands in for Control where Control is wanted, so the same shortcut works on a Mac.
  const pressedControl = event.ctrlKey || (wantControl && event.metaKey);

  if (wantControl !== pressedControl || wantAlt !== event.altKey || wantShift !== event.shiftKey) return false;
  if (!wantControl && wantMeta !== event.metaKey) return false;

  const keyToken = tokens.find((token) => !MODIFIER_SET.has(canonicalToken(token)));
  if (!keyToken) return false;

  const key = (event.key ?? '').toLowerCase();
  const code = (event.code ?? '').toLowerCase();
  switch (keyToken) {
    case 'space':
      return event.code === 'Space' || event.key === ' ';
    case 'enter':
      return event.code === 'Enter' || event.key === 'Enter';
    case 'escape':
      return event.code === 'Escape' || event.key === 'Escape';
    default:
      return keyToken === key || keyToken === code || keyToken === code.replace(/^(key|digit)/, '');
  }
}
