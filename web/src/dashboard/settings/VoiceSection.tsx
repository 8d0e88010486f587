import { AlertTriangle, MicOff } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { invokeCommand } from '../../bridge';
import { useSettings } from '../../foundation/settings/SettingsProvider';
import { SectionTitle, SettingRow, Switch } from './controls';
import { useKept, type PanelMemory } from './panelMemory';
import { ShortcutRecorder } from './ShortcutRecorder';
import { isMacSystem } from './shortcutRecording';

export const DEVICE_SELECT_ID = 'voice-input-device-select';
/** The tab's own entrance settles before the list takes the focus. */
export const DEVICE_FOCUS_DELAY_MS = 150;

async function fetchAudioDevices(): Promise<string[]> {
  const devices = await invokeCommand<unknown>('get_audio_devices');
  if (!Array.isArray(devices)) throw new Error('no device list');
  return devices.filter((name): name is string => typeof name === 'string');
}

function Warning({ title, children, action }: { title: string; children: ReactNode; action: ReactNode }) {
  return (
    <div role="alert" className="flex gap-3 rounded-2xl border border-amber-400/50 bg-amber-400/10 p-4 text-sm">
      <AlertTriangle size={18} className="mt-0.5 shrink-0 text-amber-500" aria-hidden="true" />
      <div className="space-y-2">
        <p className="font-semibold text-pv-text">{title}</p>
        <p className="text-pv-muted">{children}</p>
        {action}
      </div>
    </div>
  );
}

export function VoiceSection({ memory }: { memory?: PanelMemory }) {
  const settings = useSettings();
  const { voiceEnabled, voiceInputDevice, setVoiceInputDevice } = settings;
  const [devices, setDevices] = useKept<string[]>(memory, 'audioDevices', []);
  const [checking, setChecking] = useState(false);
  const mac = isMacSystem();

  const keep = (list: string[]) => {
    setDevices(list);
    if (list.length > 0 && !voiceInputDevice) setVoiceInputDevice('default');
  };

  // The section shows only on its tab, so this runs on entering it, on switching voice on and
  // when the chosen microphone changes.
  useEffect(() => {
    if (!voiceEnabled) return;
    fetchAudioDevices().then(keep, (error) => console.error('Failed to fetch audio devices', error));
    // `keep` reads the same two values this runs on.
  }, [voiceEnabled, voiceInputDevice]);

  useEffect(() => {
    const timer = setTimeout(() => {
      const select = document.getElementById(DEVICE_SELECT_ID);
      if (!select) return;
      select.focus();
      select.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
    }, DEVICE_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const checkAgain = async () => {
    setChecking(true);
    try {
      keep(await fetchAudioDevices());
    } catch (error) {
      console.error('Failed to refresh audio devices:', error);
    } finally {
      setChecking(false);
    }
  };

  const missing = devices.length > 0 && voiceInputDevice !== 'default' && !devices.includes(voiceInputDevice);

  return (
    <section>
      <SectionTitle>Pivra Voice</SectionTitle>
      <div className="space-y-4">
        <SettingRow label="Enable Pivra Voice" description="Use your voice to dictate notes and type into any field">
          <Switch label="Enable Pivra Voice" checked={voiceEnabled} onToggle={() => settings.setVoiceEnabled(!voiceEnabled)} />
        </SettingRow>

        {voiceEnabled && (
          <>
            <div className="space-y-3 rounded-2xl border border-pv-border bg-pv-panel p-5">
              <h3 className="font-semibold text-pv-text">Hands-free Voice Shortcut</h3>
              <p className="text-sm text-pv-muted">Activate this shortcut to start and stop voice recording</p>
              <p className="flex flex-wrap items-center gap-1.5 text-xs text-pv-muted">
                {'Valid modifiers: '}
                {['Alt', 'Control', 'Shift', mac ? 'Cmd' : 'Win'].map((name) => (
                  <code key={name} className="rounded bg-black/5 px-1.5 py-0.5 dark:bg-white/10">
                    {name}
                  </code>
                ))}
              </p>
              <div className="flex items-center justify-between gap-4 pt-2">
                <div>
                  <h4 className="text-sm font-semibold text-pv-text">Voice Shortcut</h4>
                  <p className="text-xs text-pv-muted">Toggle hands-free voice dictation globally</p>
                </div>
                <ShortcutRecorder value={settings.voiceShortcut} onChange={settings.setVoiceShortcut} />
              </div>
            </div>

            <SettingRow label="Microphone" description="Select the input device for voice recording" stacked>
              {devices.length === 0 && (
                <Warning
                  title="No microphone detected"
                  action={
                    <button
                      type="button"
                      disabled={checking}
                      onClick={() => void checkAgain()}
                      className="rounded-lg bg-amber-500 px-3 py-1.5 text-xs font-semibold text-amber-950 disabled:opacity-60"
                    >
                      {checking ? 'Checking…' : 'Check again'}
                    </button>
                  }
                >
                  {"Plug in a microphone (or enable your built-in one), make sure it is not muted or disabled in your system's "}
                  <strong>Sound settings &gt; Input</strong>
                  {', then check again. Pivra Voice cannot record without a microphone.'}
                </Warning>
              )}
              {missing && (
                <Warning
                  title="Selected microphone not found"
                  action={
                    <button
                      type="button"
                      onClick={() => setVoiceInputDevice('default')}
                      className="rounded-lg bg-amber-500 px-3 py-1.5 text-xs font-semibold text-amber-950"
                    >
                      Use system default microphone
                    </button>
                  }
                >
                  {`“${voiceInputDevice}” is no longer available — it may have been unplugged. Recording will fail until you pick a connected microphone below.`}
                </Warning>
              )}
              <div className="flex items-center gap-2">
                {devices.length === 0 && <MicOff size={16} className="text-pv-muted" aria-hidden="true" />}
                <select
                  id={DEVICE_SELECT_ID}
                  aria-label="Microphone"
                  value={voiceInputDevice}
                  onChange={(event) => setVoiceInputDevice(event.target.value)}
                  className="w-full rounded-lg border border-pv-border bg-pv-bg px-3 py-2 text-sm text-pv-text"
                >
                  <option value="default">System Default</option>
                  {devices.map((name) => (
                    <option key={name} value={name}>
                      {name}
                    </option>
                  ))}
                </select>
              </div>
            </SettingRow>
          </>
        )}
      </div>
    </section>
  );
}
