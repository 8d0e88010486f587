import { CircleCheck, CircleX, Info, SquareCheck, Timer, TriangleAlert, X, type LucideIcon } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { sendNotificationAction } from '../storage';
import { cn } from '../utils';
import { useNotifications, type NotificationItem } from './NotificationProvider';
import { LAYER } from '../layers';

interface TypeStyle {
  Icon: LucideIcon;
  /** Classes of the icon tile: its background and the icon's colour. */
  tile: string;
}

const INFO_STYLE: TypeStyle = { Icon: Info, tile: 'bg-[rgb(59_130_246/0.1)] text-[rgb(59_130_246)]' };

const TYPE_STYLES: Record<string, TypeStyle> = {
  success: { Icon: CircleCheck, tile: 'bg-[rgb(16_185_129/0.1)] text-[rgb(16_185_129)]' },
  error: { Icon: CircleX, tile: 'bg-[rgb(239_68_68/0.1)] text-[rgb(239_68_68)]' },
  warning: { Icon: TriangleAlert, tile: 'bg-[rgb(245_158_11/0.1)] text-[rgb(245_158_11)]' },
  session: { Icon: Timer, tile: 'bg-[rgb(99_102_241/0.1)] text-[rgb(99_102_241)]' },
  task: { Icon: SquareCheck, tile: 'bg-[rgb(59_130_246/0.1)] text-[rgb(59_130_246)]' },
  system: { Icon: Info, tile: 'bg-black/5 text-pv-muted dark:bg-white/10' },
  info: INFO_STYLE,
};

const SPRING = { type: 'spring', stiffness: 300, damping: 30, mass: 0.8 } as const;

/**
 * Titles come from every part of the program, some from AI answers: shown as text, tags (from a
 * "<" to the next ">") removed, in one pass whatever the title holds.
 */
function plainTitle(title: string | undefined): string {
  const text = title ?? '';
  let shown = '';
  let at = 0;
  for (;;) {
    const open = text.indexOf('<', at);
    const close = open < 0 ? -1 : text.indexOf('>', open);
    if (close < 0) return shown + text.slice(at);
    shown += text.slice(at, open);
    at = close + 1;
  }
}

function Toast({ item, onDismiss }: { item: NotificationItem; onDismiss: () => void }) {
  const { Icon, tile } = TYPE_STYLES[item.type] ?? INFO_STYLE;
  const title = plainTitle(item.title);
  const { actionLabel, actionEvent } = item;

  return (
    <motion.div
      layout
      initial={{ opacity: 0, y: -32, scale: 0.94 }}
      animate={{ opacity: 1, y: 0, scale: 1 }}
      exit={{ opacity: 0, y: -16, scale: 0.97 }}
      transition={SPRING}
      role="status"
      data-notification-type={item.type}
      className="interaction-zone pointer-events-auto flex w-80 items-start gap-3 rounded-xl border border-pv-border/50 bg-pv-panel px-3.5 py-2.5 shadow-2xl"
    >
      <div className={cn('flex size-7 shrink-0 items-center justify-center rounded-lg', tile)}>
        <Icon size={15} aria-hidden="true" />
      </div>
      <div className="min-w-0 flex-1">
        {title && <p className="truncate text-[13px] font-semibold text-pv-text">{title}</p>}
        <p className={cn('text-xs break-words', title ? 'text-pv-muted' : 'text-pv-text/90')}>{item.message}</p>
        {actionLabel && actionEvent && (
          <button
            type="button"
            className="mt-2 rounded-md bg-pv-accent/10 px-2.5 py-1 text-[11px] font-semibold text-pv-accent hover:bg-pv-accent/20"
            onClick={() => {
              sendNotificationAction(actionEvent, item.id);
              onDismiss();
            }}
          >
            {actionLabel}
          </button>
        )}
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        className="rounded-md p-0.5 text-pv-muted/60 hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10"
        onClick={onDismiss}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </motion.div>
  );
}

/** The notifications as cards at the top centre of the overlay, newest on top. */
export function ToastStack() {
  const { notifications, dismissPopup } = useNotifications();
  const popups = notifications.filter((item) => item.isPopup);
  if (popups.length === 0) return null;

  return (
    <div className="pointer-events-none fixed top-4 left-1/2 flex -translate-x-1/2 flex-col gap-2" style={{ zIndex: LAYER.toasts }}>
      <AnimatePresence>
        {popups.map((item) => (
          <Toast key={item.id} item={item} onDismiss={() => dismissPopup(item.id)} />
        ))}
      </AnimatePresence>
    </div>
  );
}
