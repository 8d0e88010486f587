import { readUserValue, SETTING_KEYS, type SettingKey } from '../storage';
import { sanitizeShortcut } from '../utils';

// The user's preferences: each one's default, how it is stored as text under its per-user key,
// and how that text is read back.

export interface NoteSize {
  width: number;
  height: number;
}

export interface Settings {
  defaultNoteColor: string;
  fontSize: string;
  defaultNoteSize: NoteSize;
  defaultNoteOpacity: number;
  followWindow: boolean;
  startOnBoot: boolean;
  newNoteShortcut: string;
  smartCaptureShortcut: string;
  dashboardShortcut: string;
  workDays: number[];
  workStartTime: string;
  workEndTime: string;
  voiceEnabled: boolean;
  voiceShortcut: string;
  voiceInputDevice: string;
  showGuideOrb: boolean;
  lookupShortcut: string;
  gestureTabSwitching: boolean;
  gestureSensitivity: number;
  notificationSound: string;
  dashboardExpanded: boolean;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = {
  defaultNoteColor: 'bg-white',
  fontSize: 'text-base',
  defaultNoteSize: { width: 400, height: 300 },
  defaultNoteOpacity: 1,
  followWindow: true,
  startOnBoot: true,
  newNoteShortcut: 'CommandOrControl+Space',
  smartCaptureShortcut: 'CommandOrControl+LButton',
  dashboardShortcut: 'Alt+H',
  workDays: [1, 2, 3, 4, 5],
  workStartTime: '09:00',
  workEndTime: '17:00',
  voiceEnabled: true,
  voiceShortcut: 'Alt+V',
  voiceInputDevice: 'default',
  showGuideOrb: true,
  lookupShortcut: 'Alt+Q',
  gestureTabSwitching: true,
  gestureSensitivity: 80,
  notificationSound: 'Zen Echo',
  dashboardExpanded: false,
};

/** How one setting becomes text and back. `read` sees only non-empty text. */
interface Codec<T> {
  read(stored: string, fallback: T): T;
  write(value: T): string;
}

const text: Codec<string> = { read: (stored) => stored, write: (value) => value };

/** Read back normalised, and anything that is not a usable shortcut becomes the default. */
const shortcut: Codec<string> = { read: (stored, fallback) => sanitizeShortcut(stored, fallback), write: (value) => value };

const decimal: Codec<number> = {
  read: (stored, fallback) => {
    const value = Number.parseFloat(stored);
    return Number.isFinite(value) ? value : fallback;
  },
  write: String,
};

const integer: Codec<number> = {
  read: (stored, fallback) => {
    const value = Number.parseInt(stored, 10);
    return Number.isFinite(value) ? value : fallback;
  },
  write: String,
};

/** JSON that must have the expected shape; anything else reads as the default. */
function json<T>(isValid: (value: unknown) => boolean): Codec<T> {
  return {
    read: (stored, fallback) => {
      try {
        const value: unknown = JSON.parse(stored);
        return isValid(value) ? (value as T) : fallback;
      } catch {
        return fallback;
      }
    },
    write: (value) => JSON.stringify(value),
  };
}

const boolean = json<boolean>((value) => typeof value === 'boolean');
const noteSize = json<NoteSize>(
  (value) =>
    typeof value === 'object' &&
    value !== null &&
    Number.isFinite((value as NoteSize).width) &&
    Number.isFinite((value as NoteSize).height),
);
const weekdays = json<number[]>((value) => Array.isArray(value) && value.every((day) => Number.isInteger(day)));

export const SETTING_CODECS: { [K in SettingKey]: Codec<Settings[K]> } = {
  defaultNoteColor: text,
  fontSize: text,
  defaultNoteSize: noteSize,
  defaultNoteOpacity: decimal,
  followWindow: boolean,
  startOnBoot: boolean,
  newNoteShortcut: shortcut,
  smartCaptureShortcut: shortcut,
  dashboardShortcut: shortcut,
  workDays: weekdays,
  workStartTime: text,
  workEndTime: text,
  voiceEnabled: boolean,
  voiceShortcut: shortcut,
  voiceInputDevice: text,
  showGuideOrb: boolean,
  lookupShortcut: shortcut,
  gestureTabSwitching: boolean,
  gestureSensitivity: integer,
  notificationSound: text,
  dashboardExpanded: boolean,
};

export const SHORTCUT_SETTINGS = [
  'newNoteShortcut',
  'smartCaptureShortcut',
  'dashboardShortcut',
  'voiceShortcut',
  'lookupShortcut',
] as const satisfies readonly SettingKey[];

export function readSetting<K extends SettingKey>(key: K, storageId: string): Settings[K] {
  const stored = readUserValue(key, storageId);
  // A copy, so nobody can change the defaults through a setting's object.
  const fallback = structuredClone(DEFAULT_SETTINGS[key]);
  return stored ? SETTING_CODECS[key].read(stored, fallback) : fallback;
}

export function readSettings(storageId: string): Settings {
  const settings = {} as Record<SettingKey, unknown>;
  for (const key of SETTING_KEYS) settings[key] = readSetting(key, storageId);
  return settings as unknown as Settings;
}

export function writeSettingText<K extends SettingKey>(key: K, value: Settings[K]): string {
  return SETTING_CODECS[key].write(value);
}
