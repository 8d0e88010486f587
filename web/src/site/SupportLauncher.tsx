import { AnimatePresence, motion } from 'motion/react';
import { ArrowUpRight, Check, Mail, MessageCircle, X } from 'lucide-react';
import { useState, type MouseEvent, type ReactNode } from 'react';
import { COMMUNITY_INVITE_URL, SUPPORT_EMAIL, SUPPORT_MAIL_LINK } from '../foundation/productLinks';
import { WINDOW_EVENTS, useWindowEvent } from '../foundation/storage';
import { useSupportActions } from '../foundation/support';
import { cn } from '../foundation/utils';
import { ICON_PATH } from './content';

interface EntryProps {
  icon: ReactNode;
  title: string;
  detail: string;
  done?: boolean;
  href: string;
  onOpen: () => void;
}

// Each entry is a real link for readers and crawlers, but opens its address through the link
// opener, never by the browser's own navigation.
function Entry({ icon, title, detail, done = false, href, onOpen }: EntryProps) {
  const open = (event: MouseEvent) => {
    event.preventDefault();
    onOpen();
  };
  return (
    <a
      href={href}
      onClick={open}
      className="group flex items-center gap-3 rounded-xl px-3 py-3 transition-colors hover:bg-white/5"
    >
      <span className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-white/5 text-orange-400">{icon}</span>
      <span className="min-w-0 flex-1">
        <span className="block text-sm font-semibold text-white">{title}</span>
        <span className={cn('block truncate text-xs', done ? 'text-emerald-400' : 'text-white/50')}>{detail}</span>
      </span>
      {done ? (
        <Check size={16} className="text-emerald-400" aria-hidden="true" />
      ) : (
        <ArrowUpRight size={16} className="text-white/40 transition-colors group-hover:text-white" aria-hidden="true" />
      )}
    </a>
  );
}

/** The site's floating support button and its panel; the window event "pivra-open-support" opens it. */
export function SupportLauncher() {
  const [open, setOpen] = useState(false);
  const { copied, openCommunity, emailSupport } = useSupportActions();

  useWindowEvent(WINDOW_EVENTS.openSupport, () => setOpen(true));

  return (
    <div className="interaction-zone fixed right-6 bottom-6 z-[2000000101]">
      <AnimatePresence>
        {open && (
          <motion.div
            role="dialog"
            aria-label="Pivra Support"
            initial={{ opacity: 0, y: 18, scale: 0.92 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: 18, scale: 0.92 }}
            transition={{ duration: 0.2, ease: 'easeOut' }}
            style={{ transformOrigin: 'bottom right' }}
            // Presses inside the panel stay in it.
            onPointerDown={(event) => event.stopPropagation()}
            onClick={(event) => event.stopPropagation()}
            className="absolute right-0 bottom-20 z-[2000000100] w-72 rounded-2xl border border-white/10 bg-[#0d0d0d]/95 p-2 text-white shadow-2xl backdrop-blur-xl"
          >
            <div className="flex items-center gap-2 px-3 pt-2 pb-3">
              <img src={ICON_PATH} alt="" className="size-6 rounded-md" />
              <span className="flex-1 text-sm font-semibold">Pivra Support</span>
              <button
                type="button"
                aria-label="Close support"
                onClick={() => setOpen(false)}
                className="rounded-lg p-1 text-white/50 transition-colors hover:bg-white/10 hover:text-white"
              >
                <X size={16} aria-hidden="true" />
              </button>
            </div>
            <Entry
              icon={<MessageCircle size={18} aria-hidden="true" />}
              title="Discord"
              detail="Community & live support"
              href={COMMUNITY_INVITE_URL}
              onOpen={openCommunity}
            />
            <Entry
              icon={<Mail size={18} aria-hidden="true" />}
              title="Email"
              detail={copied ? 'Copied to clipboard!' : SUPPORT_EMAIL}
              done={copied}
              href={SUPPORT_MAIL_LINK}
              onOpen={emailSupport}
            />
          </motion.div>
        )}
      </AnimatePresence>
      <button
        type="button"
        aria-label="Pivra Support"
        aria-expanded={open}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        className={cn(
          'flex size-14 items-center justify-center rounded-full border shadow-xl transition-[transform,background-color] duration-200 hover:scale-105 active:scale-95',
          open ? 'border-white bg-white text-black' : 'border-white/10 bg-[#111] text-white',
        )}
      >
        {open ? <X size={22} aria-hidden="true" /> : <img src={ICON_PATH} alt="" className="size-8 rounded-lg" />}
      </button>
    </div>
  );
}
