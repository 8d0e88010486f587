import type { ReactNode } from 'react';
import { cn } from '../../foundation/utils';

// The building blocks every section of the settings panel is made of.

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h2 className="mb-6 text-2xl font-bold text-pv-text">{children}</h2>;
}

export function SettingRow({
  label,
  description,
  children,
  stacked = false,
}: {
  label: string;
  description: ReactNode;
  children?: ReactNode;
  /** The controls go below the text instead of beside it. */
  stacked?: boolean;
}) {
  return (
    <div
      className={cn(
        'flex gap-4 rounded-2xl border border-pv-border bg-pv-panel p-5',
        stacked ? 'flex-col' : 'items-center justify-between',
      )}
    >
      <div className="min-w-0">
        <h3 className="font-semibold text-pv-text">{label}</h3>
        <p className="mt-1 text-sm text-pv-muted">{description}</p>
      </div>
      {children}
    </div>
  );
}

export function Switch({ label, checked, onToggle }: { label: string; checked: boolean; onToggle: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={checked}
      onClick={onToggle}
      className={cn(
        'relative h-7 w-12 shrink-0 rounded-full transition-colors',
        checked ? 'bg-pv-accent' : 'bg-black/15 dark:bg-white/20',
      )}
    >
      <span
        aria-hidden="true"
        className={cn(
          'absolute top-1 left-1 size-5 rounded-full bg-white shadow transition-transform',
          checked && 'translate-x-5',
        )}
      />
    </button>
  );
}

export function ChoiceButton({
  selected,
  onClick,
  title,
  children,
}: {
  selected: boolean;
  onClick: () => void;
  title?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      title={title}
      onClick={onClick}
      className={cn(
        'rounded-xl border px-4 py-2 text-sm font-medium transition-colors',
        selected
          ? 'border-pv-accent bg-pv-accent text-pv-on-accent'
          : 'border-pv-border bg-pv-bg text-pv-text hover:border-pv-accent/60',
      )}
    >
      {children}
    </button>
  );
}
