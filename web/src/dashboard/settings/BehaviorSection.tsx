import { useSettings } from '../../foundation/settings/SettingsProvider';
import { SectionTitle, SettingRow, Switch } from './controls';

type BehaviorSetting = 'followWindow' | 'startOnBoot' | 'showGuideOrb';

const SWITCHES: ReadonlyArray<{ label: string; description: string; setting: BehaviorSetting }> = [
  {
    label: 'Follow Active Window',
    description: 'Notes automatically show/hide based on their bound application',
    setting: 'followWindow',
  },
  // Its setter also turns starting at log-in on or off.
  { label: 'Start on Boot', description: 'Launch Pivra automatically when your computer starts', setting: 'startOnBoot' },
  { label: 'Show Guide Orb', description: 'Display the floating guide icon in the bottom right', setting: 'showGuideOrb' },
];

export function BehaviorSection() {
  const settings = useSettings();
  const setters: Record<BehaviorSetting, (value: boolean) => unknown> = {
    followWindow: settings.setFollowWindow,
    startOnBoot: settings.setStartOnBoot,
    showGuideOrb: settings.setShowGuideOrb,
  };
  return (
    <section>
      <SectionTitle>Behavior</SectionTitle>
      <div className="space-y-4">
        {SWITCHES.map(({ label, description, setting }) => (
          <SettingRow key={setting} label={label} description={description}>
            <Switch label={label} checked={settings[setting]} onToggle={() => void setters[setting](!settings[setting])} />
          </SettingRow>
        ))}
      </div>
    </section>
  );
}
