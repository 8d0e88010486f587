import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { hostAutostart } from '../../bridge';
import { pushSyncDoc } from '../sync/cloudSync';
import {
  readUserValue,
  sendWindowEvent,
  SETTING_KEYS,
  USER_KEYS,
  userEntries,
  useWindowEvent,
  writeUserValue,
  type SettingKey,
} from '../storage';
import { useUserScope } from '../userScope';
import { sanitizeShortcut } from '../utils';
import {
  DEFAULT_SETTINGS,
  readSetting,
  readSettings,
  SHORTCUT_SETTINGS,
  writeSettingText,
  type Settings,
} from './settingsModel';

/** Wait after the last change before the account's stores are copied to the cloud. */
export const SETTINGS_PUSH_DELAY_MS = 750;

type Setters = {
  [K in SettingKey as `set${Capitalize<K>}`]: K extends 'startOnBoot'
    ? (value: boolean) => Promise<void>
    : (value: Settings[K]) => void;
};

export type SettingsContextValue = Settings & Setters;

const SettingsContext = createContext<SettingsContextValue | null>(null);

function setterName(key: SettingKey): string {
  return `set${key[0].toUpperCase()}${key.slice(1)}`;
}

/**
 * Start at log-in is one registration for the machine's user, while the setting belongs to each
 * account: every start of an account's settings brings the registration in line with its choice,
 * and an account's first start switches it on.
 */
async function syncAutostart(storageId: string, onFirstStart: () => void): Promise<void> {
  try {
    if (readUserValue(USER_KEYS.autostartInitialized, storageId) !== null) {
      try {
        if (readSetting('startOnBoot', storageId)) await hostAutostart.enable();
        else await hostAutostart.disable();
      } catch (error) {
        console.error('Failed to sync autostart status', error);
      }
      return;
    }
    try {
      await hostAutostart.enable();
    } catch (error) {
      console.error('Failed to default autostart to true:', error);
    }
    writeUserValue(USER_KEYS.autostartInitialized, storageId, 'true');
    writeUserValue('startOnBoot', storageId, 'true');
    onFirstStart();
  } catch (error) {
    console.error('Failed to sync autostart status', error);
  }
}

export function SettingsProvider({ children }: { children: ReactNode }) {
  const { uid, storageId } = useUserScope();
  const [settings, setSettings] = useState<Settings>(() => readSettings(storageId));

  // Only settings whose text changed are written: other parts (the settings panel's sound
  // choice) write some keys directly, and a stale copy here must not overwrite them.
  const written = useRef<Partial<Record<SettingKey, string>>>({});
  useEffect(() => {
    for (const key of SETTING_KEYS) {
      // Stored by its own setter and by the autostart sync, which know when the service agreed.
      if (key === 'startOnBoot') continue;
      const text = writeSettingText(key, settings[key]);
      if (written.current[key] === text) continue;
      writeUserValue(key, storageId, text);
      written.current[key] = text;
    }
  }, [settings, storageId]);

  useEffect(() => {
    let active = true;
    void syncAutostart(storageId, () => {
      if (active) setSettings((current) => ({ ...current, startOnBoot: true }));
    });
    return () => {
      active = false;
    };
  }, [storageId]);

  // The cloud copy holds every stored entry of the account, not just the settings.
  useEffect(() => {
    if (!uid) return;
    const timer = setTimeout(() => void pushSyncDoc('settings', userEntries(uid)), SETTINGS_PUSH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [settings, uid]);

  useWindowEvent('pivra-settings-changed', () => {
    if (uid) void pushSyncDoc('settings', userEntries(uid));
  });

  const setters = useMemo(() => {
    const result: Record<string, unknown> = {};
    for (const key of SETTING_KEYS) {
      result[setterName(key)] = (value: unknown) =>
        setSettings((current) => (current[key] === value ? current : { ...current, [key]: value }));
    }
    for (const key of SHORTCUT_SETTINGS) {
      // Fewer than two tokens is no usable shortcut: the setting's default, not the old value.
      result[setterName(key)] = (value: string) => {
        const shortcut = sanitizeShortcut(value, DEFAULT_SETTINGS[key]);
        setSettings((current) => (current[key] === shortcut ? current : { ...current, [key]: shortcut }));
      };
    }
    result.setStartOnBoot = async (value: boolean) => {
      setSettings((current) => ({ ...current, startOnBoot: value }));
      writeUserValue('startOnBoot', storageId, JSON.stringify(value));
      try {
        if (value) await hostAutostart.enable();
        else await hostAutostart.disable();
      } catch (error) {
        console.error('Failed to toggle autostart. This is normal in dev mode.', error);
        // The switch keeps the user's choice (the next start tries again), but the user must not
        // be left believing the registration changed.
        sendWindowEvent('pivra-toast', {
          title: 'Start at log-in',
          message: `Pivra could not ${value ? 'turn on' : 'turn off'} starting at log-in. It will try again at the next start.`,
          type: 'warning',
        });
      }
    };
    return result as Setters;
  }, [storageId]);

  const value = useMemo(() => ({ ...settings, ...setters }), [settings, setters]);
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  const context = useContext(SettingsContext);
  if (!context) throw new Error('useSettings must be used within a SettingsProvider');
  return context;
}
