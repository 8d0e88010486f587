import { useSettings, type SettingsContextValue } from '../../foundation/settings/SettingsProvider';
import { SectionTitle } from './controls';
import { ShortcutRecorder } from './ShortcutRecorder';

type ShortcutSetting = 'dashboardShortcut' | 'newNoteShortcut' | 'smartCaptureShortcut' | 'voiceShortcut' | 'lookupShortcut';

export const SHORTCUT_ROWS: ReadonlyArray<{ id: string; label: string; description: string; setting: ShortcutSetting }> = [
  {
    id: 'dashboard',
    label: 'Dashboard Access',
    description: 'Toggle the main Pivra workspace and notes overlay',
    setting: 'dashboardShortcut',
  },
  {
    id: 'new-note',
    label: 'New Note',
    description: 'Create and attach a new sticky note to the active context',
    setting: 'newNoteShortcut',
  },
  {
    id: 'smart-capture',
    label: 'Smart Capture',
    description: 'Capture active context or clipboard content directly',
    setting: 'smartCaptureShortcut',
  },
  {
    id: 'voice-typing',
    label: 'Voice Typing',
    description: 'Trigger hands-free microphone voice dictation and transcription',
    setting: 'voiceShortcut',
  },
  {
    id: 'lookup',
    label: 'Zelvo Companion Lookup',
    description: 'Open quick vocabulary lookup and definition assistance',
    setting: 'lookupShortcut',
  },
];

/** The setter of a shortcut setting, which normalises what it is given. */
export function shortcutSetter(settings: SettingsContextValue, setting: ShortcutSetting): (value: string) => void {
  const name = `set${setting.charAt(0).toUpperCase()}${setting.slice(1)}` as `set${Capitalize<ShortcutSetting>}`;
  return settings[name];
}

export function ShortcutsSection() {
  const settings = useSettings();
  return (
    <section>
      <SectionTitle>Keyboard Shortcuts</SectionTitle>
      <div className="space-y-3">
        {SHORTCUT_ROWS.map(({ id, label, description, setting }) => (
          <div
            key={id}
            data-shortcut-row={id}
            className="flex items-center justify-between gap-4 rounded-2xl border border-pv-border bg-pv-panel p-5"
          >
            <div className="min-w-0">
              <h3 className="font-semibold text-pv-text">{label}</h3>
              <p className="mt-1 text-sm text-pv-muted">{description}</p>
            </div>
            <ShortcutRecorder value={settings[setting]} onChange={shortcutSetter(settings, setting)} />
          </div>
        ))}
      </div>
    </section>
  );
}
