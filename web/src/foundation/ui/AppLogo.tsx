import { Sparkles } from 'lucide-react';
import { useState } from 'react';
import { cn } from '../utils';

/** The application icon; a sparkle in the accent colour when the picture cannot be loaded. */
export function AppLogo({ size, alt = '', className }: { size: number; alt?: string; className?: string }) {
  const [failed, setFailed] = useState(false);
  if (failed) {
    return (
      <Sparkles
        size={Math.round(size * 0.7)}
        className={cn('text-pv-accent', className)}
        aria-hidden="true"
      />
    );
  }
  return (
    <img
      src="/app-icon.png"
      alt={alt}
      width={size}
      height={size}
      style={{ width: size, height: size }}
      className={cn('rounded-xl', className)}
      draggable={false}
      onError={() => setFailed(true)}
    />
  );
}
