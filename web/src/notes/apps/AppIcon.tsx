import { cn } from '../../foundation/utils';
import { MUTED, type AppIconComponent } from './identifyApp';

export interface AppIconProps {
  resolvedIcon?: string;
  Icon: AppIconComponent;
  color: string;
  appName: string;
  /** CSS pixels; 14 when not given. */
  size?: number;
  className?: string;
}

/**
 * An application as a picture: its own icon when one was resolved, a two-letter monogram for an
 * application nothing else is known of, else its line icon.
 */
export function AppIcon({ resolvedIcon, Icon, color, appName, size = 14, className }: AppIconProps) {
  if (resolvedIcon) {
    return (
      <img
        src={resolvedIcon}
        alt={appName}
        width={size}
        height={size}
        className={cn('object-contain shrink-0', className)}
        referrerPolicy="no-referrer"
      />
    );
  }
  if (color === MUTED && appName !== 'Global' && appName !== 'Desktop') {
    return (
      <span
        data-testid="app-monogram"
        style={{ width: size, height: size, fontSize: Math.max(8, size * 0.5) }}
        className={cn(
          'flex items-center justify-center shrink-0 rounded bg-black/10 dark:bg-white/10 text-pv-text font-bold',
          className,
        )}
      >
        {appName.slice(0, 2).toUpperCase()}
      </span>
    );
  }
  return <Icon size={size} className={cn('shrink-0', color, className)} />;
}
