import { Check, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useRef, useState } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { useInteractionModeClaim } from '../foundation/interaction';
import { ANONYMOUS_USER_ID, USER_KEYS, readUserValue, removeUserValue, writeUserValue } from '../foundation/storage';
import { AppLogo } from '../foundation/ui/AppLogo';
import { cn } from '../foundation/utils';
import { firstNameOf } from './firstName';
import { LAYER } from '../foundation/layers';

export const WELCOME_DELAY_MS = 800;

const SPRING = { type: 'spring', stiffness: 300, damping: 20 } as const;
const rise = (scale: number, delay: number) => ({
  initial: { scale, y: 10, opacity: 0 },
  animate: { scale: 1, y: 0, opacity: 1 },
  transition: { ...SPRING, delay },
});

/**
 * Greets the user when the overlay comes up, to say the program runs in the background. Never on
 * a user's first launch; the user can switch it off for later launches.
 */
export function WelcomePopup({ suppress = false }: { suppress?: boolean }) {
  const { user } = useAuth();
  const storageId = user?.uid ?? ANONYMOUS_USER_ID;
  const signedIn = user !== null;
  const [shown, setShown] = useState(false);
  const [dontShow, setDontShow] = useState(false);
  // The decision that marked the first launch, so running it again for the same inputs (as a
  // development render does) still counts as that first launch.
  const markedFor = useRef<string | null>(null);
  useInteractionModeClaim(shown ? 'floating' : null);

  useEffect(() => {
    const decision = `${storageId}|${suppress}`;
    if (markedFor.current === decision) return;
    if (readUserValue(USER_KEYS.hasLaunchedBefore, storageId) !== 'true') {
      writeUserValue(USER_KEYS.hasLaunchedBefore, storageId, 'true');
      markedFor.current = decision;
      return;
    }
    if (suppress || !signedIn || readUserValue(USER_KEYS.welcomeDismissed, storageId) === 'true') return;
    const timer = setTimeout(() => setShown(true), WELCOME_DELAY_MS);
    return () => clearTimeout(timer);
  }, [storageId, suppress, signedIn]);

  const toggle = () => {
    const next = !dontShow;
    setDontShow(next);
    if (next) writeUserValue(USER_KEYS.welcomeDismissed, storageId, 'true');
    else removeUserValue(USER_KEYS.welcomeDismissed, storageId);
  };

  return (
    <AnimatePresence>
      {shown && (
        <motion.div
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          className="pointer-events-none fixed inset-0 flex items-center justify-center p-4"
          style={{ zIndex: LAYER.welcome }}
        >
          <div className="interaction-zone pointer-events-auto flex w-full max-w-[400px] flex-col items-center gap-2.5">
            <motion.div {...rise(0.8, 0.05)}>
              <AppLogo size={64} className="drop-shadow-lg" />
            </motion.div>
            <motion.section
              {...rise(0.95, 0.15)}
              aria-label="Welcome"
              className="relative w-full rounded-3xl border border-pv-border/50 bg-white px-3 pt-6 pb-3 text-center text-pv-text shadow-[0_8px_30px_rgb(0_0_0/0.12)] dark:bg-[rgb(10_17_40)] dark:shadow-2xl"
            >
              <button
                type="button"
                title="Close"
                aria-label="Close"
                onClick={() => setShown(false)}
                className="absolute top-3 right-3 flex size-4 items-center justify-center rounded-full text-pv-muted hover:text-pv-text"
              >
                <X size={12} aria-hidden="true" />
              </button>
              <h2 className="text-2xl font-bold">
                Hello
                <span
                  className="ml-[0.35em] bg-clip-text text-transparent"
                  style={{ backgroundImage: 'linear-gradient(to right, rgb(139 92 246), rgb(6 182 212))' }}
                >
                  {firstNameOf(user?.displayName)}
                </span>
              </h2>
              <p className="mt-2 text-[13px] font-light tracking-wider text-pv-muted">
                Pivra is active and ready in the background
              </p>
            </motion.section>
            <motion.label
              {...rise(0.95, 0.25)}
              className="mt-1 cursor-pointer rounded-full p-px shadow-[0_0_20px_rgb(139_92_246/0.3)]"
              style={{ backgroundImage: 'linear-gradient(to right, rgb(139 92 246), rgb(6 182 212))' }}
            >
              <span className="flex items-center gap-2 rounded-full bg-white px-3 py-1 dark:bg-black">
                <input type="checkbox" className="sr-only" checked={dontShow} onChange={toggle} />
                <span
                  aria-hidden="true"
                  className={cn(
                    'flex size-3 items-center justify-center rounded-[3px] border',
                    dontShow ? 'border-gray-800 dark:border-white' : 'border-gray-400',
                  )}
                >
                  {dontShow && <Check size={8} strokeWidth={3} />}
                </span>
                <span className="text-[11px] font-light text-pv-muted italic">Don't show this again</span>
              </span>
            </motion.label>
          </div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
