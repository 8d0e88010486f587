import { Check } from 'lucide-react';
import { useState } from 'react';
import { useSettings } from '../../foundation/settings/SettingsProvider';
import { useTheme, type ThemeChoice } from '../../foundation/theme/ThemeProvider';
import { cn } from '../../foundation/utils';
import { ChoiceButton, SectionTitle, SettingRow } from './controls';

const THEMES: ReadonlyArray<[label: string, value: ThemeChoice]> = [
  ['Light', 'light'],
  ['Dark', 'dark'],
  ['System', 'system'],
];

export const FONT_SIZES = ['text-sm', 'text-base', 'text-lg', 'text-xl'] as const;

export const NOTE_SIZES = [
  { label: 'Small', width: 400, height: 300 },
  { label: 'Medium', width: 500, height: 375 },
  { label: 'Large', width: 620, height: 465 },
  { label: 'Extra Large', width: 750, height: 560 },
] as const;

export const NOTE_COLORS = [
  { label: 'Pure White', value: 'bg-white' },
  { label: 'Amber', value: 'bg-amber-100' },
  { label: 'Blue', value: 'bg-blue-100' },
  { label: 'Emerald', value: 'bg-emerald-100' },
  { label: 'Purple', value: 'bg-purple-100' },
  { label: 'Rose', value: 'bg-rose-100' },
  { label: 'Slate', value: 'bg-slate-100' },
] as const;

export const DEFAULT_CUSTOM_WIDTH = 400;
export const DEFAULT_CUSTOM_HEIGHT = 300;

/** "text-base" is shown as "Base". */
export function fontSizeLabel(size: string): string {
  const name = size.replace(/^text-/, '');
  return name.charAt(0).toUpperCase() + name.slice(1);
}

/**
 * What a custom size field stores: its whole number, or the fallback when that is empty, 0 or
 * below (a negative size would make every new note unusable). Small positive sizes are the
 * user's choice and stay.
 */
export function customDimension(text: string, fallback: number): number {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

function SizeField({ label, value, onStore }: { label: string; value: number; onStore: (text: string) => void }) {
  // While the user types, the field shows what was typed; the stored value shows again after.
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      aria-label={label}
      min={200}
      max={1200}
      value={draft ?? String(value)}
      onChange={(event) => {
        setDraft(event.target.value);
        onStore(event.target.value);
      }}
      onBlur={() => setDraft(null)}
      className="w-24 rounded-lg border border-pv-border bg-pv-bg px-2 py-1 text-sm text-pv-text"
    />
  );
}

export function AppearanceSection() {
  const { theme, setTheme } = useTheme();
  const settings = useSettings();
  const { fontSize, defaultNoteSize, defaultNoteColor, defaultNoteOpacity } = settings;

  return (
    <section>
      <SectionTitle>Appearance</SectionTitle>
      <div className="space-y-4">
        <SettingRow label="Theme" description="Select your preferred color theme">
          <div className="flex gap-2">
            {THEMES.map(([label, value]) => (
              <ChoiceButton key={value} selected={theme === value} onClick={() => setTheme(value)}>
                {label}
              </ChoiceButton>
            ))}
          </div>
        </SettingRow>

        <SettingRow label="Font Size" description="Adjust the text size in your notes">
          <div className="flex gap-2">
            {FONT_SIZES.map((size) => (
              <ChoiceButton key={size} selected={fontSize === size} onClick={() => settings.setFontSize(size)}>
                {fontSizeLabel(size)}
              </ChoiceButton>
            ))}
          </div>
        </SettingRow>

        <SettingRow label="Default Note Size" description="Choose the default dimensions for new floating notes" stacked>
          <div className="flex flex-wrap gap-2">
            {NOTE_SIZES.map(({ label, width, height }) => (
              <ChoiceButton
                key={label}
                selected={defaultNoteSize.width === width && defaultNoteSize.height === height}
                onClick={() => settings.setDefaultNoteSize({ width, height })}
              >
                {label}
              </ChoiceButton>
            ))}
          </div>
          <div className="flex items-center gap-2 text-sm text-pv-muted">
            <span>Custom Size:</span>
            <SizeField
              label="Custom width"
              value={defaultNoteSize.width}
              onStore={(text) =>
                settings.setDefaultNoteSize({ width: customDimension(text, DEFAULT_CUSTOM_WIDTH), height: defaultNoteSize.height })
              }
            />
            <span>x</span>
            <SizeField
              label="Custom height"
              value={defaultNoteSize.height}
              onStore={(text) =>
                settings.setDefaultNoteSize({ width: defaultNoteSize.width, height: customDimension(text, DEFAULT_CUSTOM_HEIGHT) })
              }
            />
          </div>
        </SettingRow>

        <SettingRow label="Default Note Color" description="Choose the default color for new notes">
          <div className="flex gap-2">
            {NOTE_COLORS.map(({ label, value }) => {
              const marked = defaultNoteColor === value || (!defaultNoteColor && value === 'bg-white');
              return (
                <button
                  key={value}
                  type="button"
                  title={label}
                  aria-label={label}
                  aria-pressed={marked}
                  onClick={() => settings.setDefaultNoteColor(value)}
                  className={cn(
                    'flex size-8 items-center justify-center rounded-full border-2',
                    value,
                    marked ? 'border-pv-accent' : 'border-pv-border',
                  )}
                >
                  {marked && <Check size={14} className="text-pv-accent" aria-hidden="true" />}
                </button>
              );
            })}
          </div>
        </SettingRow>

        <SettingRow
          label="Note Opacity"
          description={`Adjust the transparency of floating notes (${Math.round(defaultNoteOpacity * 100)}%)`}
        >
          <input
            type="range"
            aria-label="Note Opacity"
            min={0.2}
            max={1}
            step={0.05}
            value={defaultNoteOpacity}
            onChange={(event) => settings.setDefaultNoteOpacity(Number.parseFloat(event.target.value))}
            className="w-48 accent-pv-accent"
          />
        </SettingRow>
      </div>
    </section>
  );
}
