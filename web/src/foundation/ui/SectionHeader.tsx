import { Info, type LucideIcon } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useState, type ReactNode } from 'react';
import { cn } from '../utils';

export interface SectionHeaderProps {
  title: string;
  description: string;
  /** Shown in a bubble above a small info icon beside the title while the pointer is over it. */
  tooltip?: string;
  icon?: LucideIcon;
  /** Kept at its own width on the right. */
  action?: ReactNode;
  className?: string;
}

/** The title block that opens each view of the dashboard. */
export function SectionHeader({ title, description, tooltip, icon: Icon, action, className }: SectionHeaderProps) {
  const [tipShown, setTipShown] = useState(false);
  return (
    <div className={cn('mb-6 flex w-full items-start justify-between gap-4', className)}>
      <div className="max-w-[66%] min-w-0">
        <div className="flex items-center gap-2">
          {Icon && <Icon size={20} className="shrink-0 text-pv-muted" aria-hidden="true" />}
          <h2 className="truncate text-xl font-bold text-pv-text">{title}</h2>
          {tooltip && (
            <span
              className="relative inline-flex"
              onMouseEnter={() => setTipShown(true)}
              onMouseLeave={() => setTipShown(false)}
            >
              <Info size={14} className="cursor-help text-pv-muted" aria-label={tooltip} />
              <AnimatePresence>
                {tipShown && (
                  <motion.span
                    role="tooltip"
                    initial={{ opacity: 0 }}
                    animate={{ opacity: 1 }}
                    exit={{ opacity: 0 }}
                    transition={{ duration: 0.2 }}
                    className="pointer-events-none absolute bottom-full left-1/2 z-50 mb-2 w-max max-w-64 -translate-x-1/2 rounded-lg bg-gray-900 px-3 py-2 text-xs text-white shadow-lg"
                  >
                    {tooltip}
                  </motion.span>
                )}
              </AnimatePresence>
            </span>
          )}
        </div>
        <p className="mt-1 text-sm text-pv-muted">{description}</p>
      </div>
      {action && <div className="shrink-0">{action}</div>}
    </div>
  );
}
