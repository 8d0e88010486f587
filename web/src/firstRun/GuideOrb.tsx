import { X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeCommand, listenEvent } from '../bridge';
import { useAuth } from '../foundation/auth/AuthProvider';
import { useInteraction, useInteractionModeClaim } from '../foundation/interaction';
import { useOnboarding } from '../foundation/onboarding/OnboardingProvider';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { AppLogo } from '../foundation/ui/AppLogo';
import { OnboardingTutorial, type TutorialClosers, type TutorialFlags } from './OnboardingTutorial';
import { QuickAccessPanel, type QuickAccessActions, type QuickAccessView } from './QuickAccessPanel';
import { LAYER } from '../foundation/layers';

export const ORB_CONTAINER_ID = 'guide-orb-container';
export const ORB_BUTTON_ID = 'guide-orb-button';
export const CLICK_AWAY_EVENT = 'quick_access_click_away';
export const ZONE_MEASURE_MS = 300;

const ZONE_MARGIN = 8;
const FALLBACK_ZONE = { size: 88, inset: 96 };
const FALLBACK_WINDOW = { width: 1920, height: 1080 };

export interface GuideOrbProps extends QuickAccessActions, TutorialFlags, TutorialClosers {
  onQuickAccessPanelChange?: (open: boolean) => void;
}

/** Whether a key press went to something the user types into. */
function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

/** The rectangle the orb's zone covers: the orb with a margin, or a square in the corner. */
function orbZone(outer: HTMLElement | null) {
  const element = outer ?? document.getElementById(ORB_CONTAINER_ID) ?? document.getElementById(ORB_BUTTON_ID);
  const rect = element?.getBoundingClientRect();
  if (rect && rect.width > 0 && rect.height > 0) {
    return {
      id: ORB_CONTAINER_ID,
      x: Math.max(0, rect.x - ZONE_MARGIN),
      y: Math.max(0, rect.y - ZONE_MARGIN),
      width: rect.width + 2 * ZONE_MARGIN,
      height: rect.height + 2 * ZONE_MARGIN,
    };
  }
  const width = window.innerWidth || FALLBACK_WINDOW.width;
  const height = window.innerHeight || FALLBACK_WINDOW.height;
  return {
    id: ORB_CONTAINER_ID,
    x: Math.max(0, width - FALLBACK_ZONE.inset),
    y: Math.max(0, height - FALLBACK_ZONE.inset),
    width: FALLBACK_ZONE.size,
    height: FALLBACK_ZONE.size,
  };
}

function armClickAway(enabled: boolean): void {
  invokeCommand('set_quick_access_click_away', { enabled }).catch(() => {
    // Without the native click-away the panel still closes by the orb and by Escape.
  });
}

/**
 * The orb at the bottom right and its quick-access panel; while the first-run tutorial runs, the
 * tutorial's cards instead.
 */
export function GuideOrb({ onQuickAccessPanelChange, ...props }: GuideOrbProps) {
  const { isActive } = useOnboarding();
  const { showGuideOrb } = useSettings();
  const { user } = useAuth();
  const { registerZone, unregisterZone } = useInteraction();
  const [open, setOpen] = useState(false);
  const [view, setView] = useState<QuickAccessView>('menu');
  // Set when the tutorial ends here, so its last words ("click the orb") hold even with the orb off.
  const [forcedVisible, setForcedVisible] = useState(false);
  const outer = useRef<HTMLDivElement>(null);

  const visible = (!isActive && showGuideOrb) || forcedVisible;
  const tutorialShown = !visible && isActive && user !== null;
  useInteractionModeClaim(tutorialShown ? 'dashboard' : visible ? 'floating' : null);

  const close = useCallback(() => {
    setOpen(false);
    setView('menu');
  }, []);

  const reportChange = useRef(onQuickAccessPanelChange);
  useEffect(() => {
    reportChange.current = onQuickAccessPanelChange;
  });
  useEffect(() => {
    reportChange.current?.(open);
  }, [open]);
  useEffect(() => () => reportChange.current?.(false), []);

  // A hidden orb cannot be open.
  useEffect(() => {
    if (!visible) close();
  }, [visible, close]);

  // Measured at once, on every resize and whenever the open flag or the view change, then again
  // every 300 ms until two measurements agree: the orb springs in and the panel scales in, which
  // no resize reports. An orb at rest no longer wakes the page (each wake costs its web process
  // about 0.7 ms, three a second about 0.2 % of a core).
  useEffect(() => {
    if (!visible) return;
    let last = '';
    let timer: ReturnType<typeof setTimeout> | undefined;
    const measure = () => {
      const zone = orbZone(outer.current);
      registerZone(ORB_CONTAINER_ID, zone);
      const key = `${zone.x} ${zone.y} ${zone.width} ${zone.height}`;
      const moved = key !== last;
      last = key;
      return moved;
    };
    const untilStill = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (measure()) untilStill();
      }, ZONE_MEASURE_MS);
    };
    const remeasure = () => {
      measure();
      untilStill();
    };
    remeasure();
    window.addEventListener('resize', remeasure);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', remeasure);
      unregisterZone(ORB_CONTAINER_ID);
    };
  }, [visible, open, view, registerZone, unregisterZone]);

  useEffect(() => {
    if (!open) return;
    armClickAway(true);
    let stopped = false;
    let unlisten: (() => void) | null = null;
    listenEvent(CLICK_AWAY_EVENT, close)
      .then((stop) => {
        if (stopped) stop();
        else unlisten = stop;
      })
      .catch(() => {
        // No event, no click-away: the orb and Escape still close the panel.
      });
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !isEditable(event.target)) close();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stopped = true;
      unlisten?.();
      window.removeEventListener('keydown', onKey);
      armClickAway(false);
    };
  }, [open, close]);

  if (!visible) {
    return tutorialShown ? <OnboardingTutorial {...props} onFinish={() => setForcedVisible(true)} /> : null;
  }

  const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();
  return (
    <div
      id={ORB_CONTAINER_ID}
      ref={outer}
      className="interaction-zone pointer-events-auto fixed right-6 bottom-6 flex flex-col items-end gap-2"
      data-interaction-zone="true"
      style={{ zIndex: LAYER.guideOrb }}
    >
      <AnimatePresence>
        {open && (
          <QuickAccessPanel
            key="panel"
            view={view}
            onViewChange={setView}
            onChosen={close}
            onNewNote={props.onNewNote}
            onStartVoice={props.onStartVoice}
            onTriggerSmartCapture={props.onTriggerSmartCapture}
            onTriggerZelvo={props.onTriggerZelvo}
            onOpenDashboard={props.onOpenDashboard}
          />
        )}
      </AnimatePresence>
      <motion.button
        id={ORB_BUTTON_ID}
        type="button"
        title="Quick Access"
        aria-expanded={open}
        className="interaction-zone relative flex items-center justify-center rounded-full"
        data-interaction-zone="true"
        style={{ zIndex: 1 }}
        initial={{ scale: 0, opacity: 0 }}
        animate={{ scale: 1, opacity: 1 }}
        whileHover={{ scale: 1.1 }}
        whileTap={{ scale: 0.95 }}
        onMouseDown={stop}
        onPointerDown={stop}
        onClick={() => {
          if (open) return close();
          setView('menu');
          setOpen(true);
        }}
      >
        <AnimatePresence mode="wait" initial={false}>
          {open ? (
            <motion.span
              key="cross"
              initial={{ rotate: -90, opacity: 0 }}
              animate={{ rotate: 0, opacity: 1 }}
              exit={{ rotate: 90, opacity: 0 }}
              transition={{ duration: 0.2 }}
              className="flex size-12 items-center justify-center rounded-full border border-pv-accent/50 bg-pv-accent/10 text-pv-accent"
            >
              <X size={20} aria-hidden="true" />
            </motion.span>
          ) : (
            <motion.span
              key="icon"
              initial={{ scale: 0.8, opacity: 0 }}
              animate={{ scale: 1, opacity: 1 }}
              exit={{ scale: 0.8, opacity: 0 }}
              transition={{ duration: 0.2 }}
              className="flex size-14 items-center justify-center overflow-hidden rounded-full drop-shadow-lg"
            >
              <AppLogo size={56} className="rounded-full" />
            </motion.span>
          )}
        </AnimatePresence>
      </motion.button>
    </div>
  );
}
