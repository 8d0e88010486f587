import { useEffect, useRef } from 'react';

// Every local-storage key and every "pivra-" window event of the page, spelled once.
//
// A per-user key is its base name, "_" and the user id ("anonymous" while nobody is signed in).
// The cloud copy of the settings is built from exactly the keys that end in "_" + the user id, so
// a per-user store must never form its key any other way. Device-wide keys carry no user id.

export const ANONYMOUS_USER_ID = 'anonymous';

/** The setting names, each also the base name of its per-user key. */
export const SETTING_KEYS = [
  'defaultNoteColor',
  'fontSize',
  'defaultNoteSize',
  'defaultNoteOpacity',
  'followWindow',
  'startOnBoot',
  'newNoteShortcut',
  'smartCaptureShortcut',
  'dashboardShortcut',
  'workDays',
  'workStartTime',
  'workEndTime',
  'voiceEnabled',
  'voiceShortcut',
  'voiceInputDevice',
  'showGuideOrb',
  'lookupShortcut',
  'gestureTabSwitching',
  'gestureSensitivity',
  'notificationSound',
  'dashboardExpanded',
] as const;

export type SettingKey = (typeof SETTING_KEYS)[number];

/** Base names of the per-user keys other than the settings. */
export const USER_KEYS = {
  autostartInitialized: 'pivra-autostart-initialized',
  pushNotifications: 'pushNotifications',
  spaces: 'pivra-spaces',
  activeSpace: 'pivra-active-space',
  theme: 'pivra-theme',
  onboardingStatus: 'pivra-onboarding-status',
  onboardingStep: 'pivra-onboarding-step',
  hasLaunchedBefore: 'pivra-has-launched-before',
  welcomeDismissed: 'pivra-welcome-dismissed',
  lastSyncErrorNotificationTime: 'lastSyncErrorNotificationTime',
  deletedNoteIds: 'deletedNoteIds',
  noteConnections: 'pivra-note-connections',
  vocabularyWords: 'pivra_vocabulary_words',
  /** The vocabulary's changes not yet in its cloud document: ids saved or changed, ids removed. */
  vocabularyUnpushed: 'pivra_vocabulary_unpushed',
  /** A stored vocabulary list that did not parse, kept aside before it was replaced. */
  vocabularyBackup: 'pivra_vocabulary_words_unreadable',
  /** "true" once this device's settings and the account's cloud copy were first brought together. */
  cloudSettingsLinked: 'pivra-cloud-settings-linked',
} as const;

export type UserKeyBase = SettingKey | (typeof USER_KEYS)[keyof typeof USER_KEYS];

/**
 * Per-user keys that the settings copy leaves out: the vocabulary travels in its own cloud
 * document, and a few thousand words would take the settings document past the database's limit.
 */
export const KEYS_OUTSIDE_SETTINGS_COPY: readonly UserKeyBase[] = [
  USER_KEYS.vocabularyWords,
  USER_KEYS.vocabularyUnpushed,
  USER_KEYS.vocabularyBackup,
];

/** Whether a stored key of the account travels in its settings copy. */
export function isInSettingsCopy(key: string, userId: string): boolean {
  return key.endsWith(`_${userId}`) && !KEYS_OUTSIDE_SETTINGS_COPY.some((base) => key === userKey(base, userId));
}

/** Keys that are the same for every account on this machine. */
export const DEVICE_KEYS = {
  initialOnboardingCompleted: 'pivra-software-initial-onboarding-completed',
  firstBootRecorded: 'pivra-software-first-boot-recorded',
  updateAvailableVersion: 'pivra-update-available-version',
  spellUserWords: 'pivra-spell-user-words',
  /** The browser sign-in this program started and is waiting for: its one-time state and expiry. */
  pendingSignIn: 'pivra-pending-sign-in',
} as const;

export type DeviceKey = (typeof DEVICE_KEYS)[keyof typeof DEVICE_KEYS];

// The bridge keeps the plain-browser stand-in of its file service under "mock_fs_" + path; that
// prefix is the bridge's own and stays with it.

/** Leftovers of an earlier notification store, removed whenever the notifications start. */
export const STALE_NOTIFICATION_KEYS = {
  prefixes: ['pivra-notifications_', 'pivra_metrics_'],
  exact: ['pivra_notifications'],
} as const;

export function userKey(base: UserKeyBase, userId: string): string {
  return `${base}_${userId}`;
}

// Storage can be switched off or full; a store falls back to its defaults rather than failing.
// Writes answer whether the value was stored, for the stores that must tell the user when not.

function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): boolean {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch (error) {
    console.warn('[storage] could not write', key, error);
    return false;
  }
}

function removeKey(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Nothing stored, nothing lost.
  }
}

export function readUserValue(base: UserKeyBase, userId: string): string | null {
  return readKey(userKey(base, userId));
}

export function writeUserValue(base: UserKeyBase, userId: string, value: string): boolean {
  return writeKey(userKey(base, userId), value);
}

export function removeUserValue(base: UserKeyBase, userId: string): void {
  removeKey(userKey(base, userId));
}

/** A per-user value written as JSON; undefined when it is missing or does not parse. */
export function readUserJson(base: UserKeyBase, userId: string): unknown {
  const text = readUserValue(base, userId);
  if (!text) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeUserJson(base: UserKeyBase, userId: string, value: unknown): boolean {
  return writeUserValue(base, userId, JSON.stringify(value));
}

export function readDeviceValue(key: DeviceKey): string | null {
  return readKey(key);
}

export function writeDeviceValue(key: DeviceKey, value: string): boolean {
  return writeKey(key, value);
}

export function removeDeviceValue(key: DeviceKey): void {
  removeKey(key);
}

/**
 * Every stored entry of one account, key to text: the payload of its settings cloud copy. Taken
 * by the key's ending, so stores added later travel without being listed here; the keys that have
 * a cloud document of their own stay out.
 */
export function userEntries(userId: string): Record<string, string> {
  const entries: Record<string, string> = {};
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key === null || !isInSettingsCopy(key, userId)) continue;
      const value = localStorage.getItem(key);
      if (value !== null) entries[key] = value;
    }
  } catch (error) {
    console.warn('[storage] could not read the stored entries', error);
  }
  return entries;
}

/** Removes the stored leftovers of the earlier notification store; storage errors are ignored. */
export function removeStaleNotificationKeys(): void {
  try {
    const stale: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key === null) continue;
      const isStale =
        STALE_NOTIFICATION_KEYS.prefixes.some((prefix) => key.startsWith(prefix)) ||
        (STALE_NOTIFICATION_KEYS.exact as readonly string[]).includes(key);
      if (isStale) stale.push(key);
    }
    for (const key of stale) localStorage.removeItem(key);
  } catch {
    // Storage that cannot be listed holds nothing we could clean.
  }
}

// ---- Window events -----------------------------------------------------------------------------

export type NotificationType = 'info' | 'success' | 'error' | 'warning' | 'session' | 'task' | 'system';

/** What a part sends to raise a notification: the message alone, or the whole description. */
export type ToastDetail =
  | string
  | {
      message: string;
      title?: string;
      type?: NotificationType;
      isUserCreated?: boolean;
      skipHistory?: boolean;
      actionLabel?: string;
      /** The window event the toast's action button sends, with the detail {id}. */
      actionEvent?: WindowEventName;
    };

/** The detail of "pivra-sync-status": one report of a cloud write. */
export interface SyncStatus {
  collection: string;
  status: 'syncing' | 'synced' | 'error';
  message: string;
  count?: number;
  timestamp?: number;
  error?: string;
}

export type DashboardView = 'notes' | 'topics' | 'zelvo';

/** Each window event with its detail; `undefined` where the event carries none. */
export interface WindowEventDetails {
  'pivra-toast': ToastDetail;
  'pivra-sync-status': SyncStatus;
  'pivra-settings-changed': undefined;
  'pivra-auth-error': string;
  'pivra-open-login': undefined;
  'pivra-close-login': undefined;
  'pivra-notes-saved': undefined;
  'pivra-open-dictionary': { word?: string } | undefined;
  'pivra-change-tab': DashboardView;
  'pivra-open-voice-settings': { id: string } | undefined;
  'pivra-voice-retry': { id: string };
  'pivra-open-support': undefined;
  'pivra-update-availability-changed': { available: boolean; version?: string };
}

export type WindowEventName = keyof WindowEventDetails;

export const WINDOW_EVENTS = {
  toast: 'pivra-toast',
  syncStatus: 'pivra-sync-status',
  settingsChanged: 'pivra-settings-changed',
  authError: 'pivra-auth-error',
  openLogin: 'pivra-open-login',
  closeLogin: 'pivra-close-login',
  notesSaved: 'pivra-notes-saved',
  openDictionary: 'pivra-open-dictionary',
  changeTab: 'pivra-change-tab',
  openVoiceSettings: 'pivra-open-voice-settings',
  voiceRetry: 'pivra-voice-retry',
  openSupport: 'pivra-open-support',
  updateAvailabilityChanged: 'pivra-update-availability-changed',
} as const satisfies Record<string, WindowEventName>;

type DetailArgs<N extends WindowEventName> = undefined extends WindowEventDetails[N]
  ? [detail?: WindowEventDetails[N]]
  : [detail: WindowEventDetails[N]];

/** Sends a window event to every listener of its name; nothing queues it for later listeners. */
export function sendWindowEvent<N extends WindowEventName>(name: N, ...[detail]: DetailArgs<N>): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Sends the event that a notification's action button names, with the notification's id. */
export function sendNotificationAction(name: WindowEventName, id: string): void {
  window.dispatchEvent(new CustomEvent(name, { detail: { id } }));
}

/** Listens to a window event; answers the function that stops listening. */
export function listenWindowEvent<N extends WindowEventName>(
  name: N,
  handler: (detail: WindowEventDetails[N]) => void,
): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<WindowEventDetails[N]>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** Listens to a window event while the component is mounted; the latest handler is always used. */
export function useWindowEvent<N extends WindowEventName>(
  name: N,
  handler: (detail: WindowEventDetails[N]) => void,
): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => listenWindowEvent(name, (detail) => latest.current(detail)), [name]);
}
