import { motion } from 'motion/react';
import type { CSSProperties, ReactNode } from 'react';
import { cn } from '../foundation/utils/cn';

/**
 * A centred column of floating items with 8-pixel gaps; with `enabled` its items come in one
 * after the other.
 */
export function GooeyGroup({
  id,
  className,
  enabled = false,
  children,
  style,
}: {
  id?: string;
  className?: string;
  enabled?: boolean;
  children: ReactNode;
  style?: CSSProperties;
}) {
  return (
    <motion.div
      id={id}
      className={cn('relative flex flex-col items-center gap-2', className)}
      style={style}
      initial={enabled ? 'hidden' : false}
      animate="shown"
      variants={{ hidden: {}, shown: { transition: { staggerChildren: 0.04 } } }}
    >
      {children}
    </motion.div>
  );
}

/** One item of a group, drawing its shape (a pill or a circle) behind its content. */
export function GooeyItem({
  shape = 'pill',
  className,
  children,
}: {
  shape?: 'pill' | 'circle';
  className?: string;
  children: ReactNode;
}) {
  return (
    <motion.div
      className={cn('relative flex items-center justify-center', className)}
      variants={{ hidden: { opacity: 0, scale: 0.8 }, shown: { opacity: 1, scale: 1 } }}
    >
      <span
        aria-hidden
        className={cn('absolute inset-0 rounded-full bg-neutral-900/90 shadow-lg', shape === 'circle' && 'aspect-square')}
      />
      <span className="relative flex items-center gap-2">{children}</span>
    </motion.div>
  );
}
