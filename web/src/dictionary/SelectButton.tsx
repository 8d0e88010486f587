import type { ReactNode } from 'react';

/** A tab or a filter chip: one of a row of choices, the chosen one highlighted. */
export function SelectButton({
  active,
  onClick,
  tab = false,
  shape,
  children,
}: {
  active: boolean;
  onClick: () => void;
  /** A tab of a tab list (else a pressed-or-not chip). */
  tab?: boolean;
  /** The size and corners. */
  shape: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role={tab ? 'tab' : undefined}
      aria-selected={tab ? active : undefined}
      aria-pressed={tab ? undefined : active}
      onClick={onClick}
      className={`${shape} ${active ? 'bg-black/5 dark:bg-white/10 font-semibold' : 'text-pv-muted'}`}
    >
      {children}
    </button>
  );
}
