import { ArrowRight, Check, Sparkles, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { Fragment, useEffect, useState, type ReactNode } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { useOnboarding, type OnboardingStep } from '../foundation/onboarding/OnboardingProvider';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { useSupportActions } from '../foundation/support';
import { AppLogo } from '../foundation/ui/AppLogo';
import { cn, formatShortcutForDisplay } from '../foundation/utils';
import { firstNameOf } from './firstName';
import { LAYER } from '../foundation/layers';

/** What the overlay shows now, for the steps that wait for the user to try a feature. */
export interface TutorialFlags {
  isNoteOpen?: boolean;
  isVoiceActive?: boolean;
  /** A dictation was tried but could not run (no microphone, no AI service): its error shows. */
  isVoiceUnavailable?: boolean;
  isSmartCaptureOpen?: boolean;
  isDictionaryOpen?: boolean;
}

/** What Continue closes on its way to the next step. */
export interface TutorialClosers {
  onCloseVisibleNotes?: () => void;
  onCloseVoice?: () => void;
  onCloseSmartCapture?: () => void;
  onCloseDictionary?: () => void;
  onCloseDashboard?: () => void;
}

export interface OnboardingTutorialProps extends TutorialFlags, TutorialClosers {
  /** Runs when the last step is finished, before the tutorial is marked complete. */
  onFinish?: () => void;
}


const SPRING = { type: 'spring', stiffness: 300, damping: 20 } as const;

type ShortcutSetting = 'dashboardShortcut' | 'newNoteShortcut' | 'voiceShortcut' | 'smartCaptureShortcut' | 'lookupShortcut';

/** A step that waits for a feature: the flag that says it was tried, and what Continue closes. */
interface FeatureStep {
  flag: keyof TutorialFlags;
  /**
   * The flag that says the feature was tried but cannot run on this machine: the user did what the
   * step asks, so Continue is offered too (without the success line), not only Skip.
   */
  triedFlag?: keyof TutorialFlags;
  closer: keyof TutorialClosers;
  heading: string;
  text: string;
  badge: ShortcutSetting;
  success: string;
}

const FEATURE_STEPS: Partial<Record<OnboardingStep, FeatureStep>> = {
  new_note: {
    flag: 'isNoteOpen',
    closer: 'onCloseVisibleNotes',
    heading: 'Instant Notes',
    text: 'Create a note anywhere, on top of any app. Try the shortcut now:',
    badge: 'newNoteShortcut',
    success: "Detected! Click continue when you're ready.",
  },
  voice: {
    flag: 'isVoiceActive',
    triedFlag: 'isVoiceUnavailable',
    closer: 'onCloseVoice',
    heading: 'Speak your mind',
    text: 'Activate the Voice shortcut to transcribe your speech into any text field or dictate notes. Try it now:',
    badge: 'voiceShortcut',
    success: 'Detected! Nice work.',
  },
  smart_capture: {
    flag: 'isSmartCaptureOpen',
    closer: 'onCloseSmartCapture',
    heading: 'Smart Capture',
    text: 'Analyze, summarize, or extract text from anything on your screen. Try it now:',
    badge: 'smartCaptureShortcut',
    success: "Captured! Click continue when you're ready.",
  },
  zelvo: {
    flag: 'isDictionaryOpen',
    closer: 'onCloseDictionary',
    heading: 'Zelvo Lookup',
    text: 'Highlight any word or term anywhere on your system and press the Zelvo shortcut to research its meaning, etymology, and cultural roots with real-time AI-powered Search Grounding. Try it now:',
    badge: 'lookupShortcut',
    success: "Looked up! Click continue when you're ready.",
  },
};

const AFTER_LOGIN: OnboardingStep[] = ['new_note', 'voice', 'smart_capture', 'zelvo', 'guide_orb'];

/**
 * The step after `from` in the signed-in part of the tour, passing over a step whose feature the
 * overlay does not offer (its flag is not given).
 */
export function nextStepAfter(from: OnboardingStep, flags: TutorialFlags): OnboardingStep {
  const start = from === 'login_success' ? 0 : AFTER_LOGIN.indexOf(from) + 1;
  for (const step of AFTER_LOGIN.slice(start)) {
    const feature = FEATURE_STEPS[step];
    if (!feature || flags[feature.flag] !== undefined) return step;
  }
  return 'guide_orb';
}

/** A shortcut in display form as separate keys; nothing for an empty shortcut. */
export function ShortcutBadge({ shortcut }: { shortcut: string }) {
  const display = formatShortcutForDisplay(shortcut);
  if (!display) return null;
  return (
    <span
      data-testid="shortcut-badge"
      className="inline-flex items-center gap-1 rounded-full px-3 py-1 text-xs font-medium text-white"
      // A deeper blue than the lighter one first drawn: white 12 px text needs 4.5:1 on it.
      style={{ backgroundColor: 'rgb(21 101 192)' }}
    >
      {display.split('+').map((part, index) => (
        <Fragment key={index}>
          {index > 0 && <span className="font-light opacity-70">+</span>}
          <span>{part}</span>
        </Fragment>
      ))}
    </span>
  );
}

function Gradient({ from, children }: { from: 'blue' | 'violet'; children: ReactNode }) {
  return (
    <span
      className={cn(
        'bg-gradient-to-r bg-clip-text text-transparent',
        from === 'blue' ? 'from-blue-500 to-cyan-400' : 'from-violet-500 to-cyan-500',
      )}
    >
      {children}
    </span>
  );
}

function SupportBox() {
  const { copied, openCommunity, emailSupport } = useSupportActions();
  const button =
    'flex flex-1 items-center justify-center gap-1.5 rounded-xl border border-pv-border px-3 py-2 text-xs font-semibold text-pv-text transition-colors hover:border-pv-accent/60 hover:bg-pv-accent/5';
  return (
    <div className="mt-4 rounded-2xl border border-pv-border/60 bg-pv-panel p-3 text-xs text-pv-muted">
      <p>Need help or want to share feedback? You have direct access to the founder and community:</p>
      <div className="mt-3 flex gap-2">
        <button type="button" className={button} onClick={openCommunity}>
          Join Discord
        </button>
        <button type="button" className={button} onClick={emailSupport}>
          {copied ? (
            <>
              <Check size={14} className="text-green-500" aria-hidden="true" />
              Copied!
            </>
          ) : (
            'Email Support'
          )}
        </button>
      </div>
    </div>
  );
}

/**
 * The first-run tour, one card per step, for a signed-in user. The guide orb shows it in its own
 * place while the tour runs.
 */
export function OnboardingTutorial(props: OnboardingTutorialProps) {
  const { step, setStep, completeOnboarding, dismissOnboarding } = useOnboarding();
  const { user } = useAuth();
  const settings = useSettings();
  // Steps whose feature was seen while they were current: Continue stays once it has appeared.
  const [seen, setSeen] = useState<ReadonlySet<OnboardingStep>>(() => new Set());
  const feature = FEATURE_STEPS[step];
  const flagNow = feature ? props[feature.flag] === true : false;
  const triedNow = feature?.triedFlag ? props[feature.triedFlag] === true : false;

  useEffect(() => {
    if (flagNow || triedNow) setSeen((before) => (before.has(step) ? before : new Set(before).add(step)));
  }, [flagNow, triedNow, step]);

  // A step stored by an earlier build whose feature this overlay lacks moves on at once.
  const passOver = feature !== undefined && props[feature.flag] === undefined;
  useEffect(() => {
    if (passOver) setStep(nextStepAfter(step, props));
  });

  const canContinue = step === 'login' ? false : feature ? flagNow || seen.has(step) : true;

  const onContinue = () => {
    if (step === 'welcome') return setStep(user ? 'login_success' : 'login');
    if (step === 'guide_orb') {
      props.onFinish?.();
      return completeOnboarding();
    }
    if (step === 'login_success') props.onCloseDashboard?.();
    if (feature) props[feature.closer]?.();
    setStep(nextStepAfter(step, props));
  };

  let heading: ReactNode;
  let body: ReactNode;
  let badge: ShortcutSetting | null = null;
  switch (step) {
    case 'welcome':
      heading = (
        <>
          Welcome to <Gradient from="blue">Pivra</Gradient>
        </>
      );
      body = (
        <>
          <p>Your intelligent contextual layer for the desktop. Let's get you set up in less than a minute.</p>
          <p className="mt-3 font-medium">Press the Dashboard shortcut to Login:</p>
        </>
      );
      badge = 'dashboardShortcut';
      break;
    case 'login':
      heading = 'Waiting for Login';
      body = (
        <>
          <p>Please log in via the Dashboard. We are listening...</p>
          <div
            role="progressbar"
            aria-label="Waiting for Login"
            className="mx-auto mt-4 size-8 animate-spin rounded-full border-4 border-pv-accent/30 border-t-pv-accent"
          />
        </>
      );
      break;
    case 'login_success':
      heading = (
        <>
          <Sparkles className="mx-auto mb-2 text-violet-500" size={28} aria-hidden="true" />
          Congratulations <Gradient from="violet">{firstNameOf(user?.displayName)}</Gradient>!
        </>
      );
      body = <p>You've successfully logged in. Let's show you how to access notes at the blink of an eye.</p>;
      break;
    case 'guide_orb':
      heading = "You're all set!";
      body = (
        <>
          <p>
            Pivra Guide will be hiding down here in the bottom right when you need it. You can click the orb to reveal
            shortcuts and support at any time.
          </p>
          <SupportBox />
        </>
      );
      break;
    default:
      if (feature) {
        heading = feature.heading;
        body = <p>{feature.text}</p>;
        badge = feature.badge;
      }
  }

  if (passOver || step === 'complete') return null;
  const centred = step === 'welcome';
  return (
    <div
      className={cn(
        'onboarding-container pointer-events-none fixed inset-0 flex items-center bg-black/5 p-10',
        centred ? 'justify-center' : 'justify-start',
      )}
      style={{ zIndex: LAYER.tutorial }}
    >
      <motion.div
        layout
        transition={{ layout: { duration: 0.7, ease: 'easeInOut' } }}
        className="interaction-zone pointer-events-auto flex w-full max-w-[420px] flex-col items-center gap-4"
      >
        <motion.div initial={{ scale: 0.8, y: 10, opacity: 0 }} animate={{ scale: 1, y: 0, opacity: 1 }} transition={SPRING}>
          <AppLogo size={80} className="drop-shadow-lg" />
        </motion.div>
        <AnimatePresence mode="wait" initial={false}>
          <motion.section
            key={step}
            aria-label="Pivra setup"
            initial={{ scale: 0.95, y: 10, opacity: 0 }}
            animate={{ scale: 1, y: 0, opacity: 1 }}
            exit={{ scale: 0.8, y: -10, opacity: 0 }}
            transition={SPRING}
            className="relative w-full rounded-3xl border border-pv-border/50 bg-white p-6 text-center text-pv-text shadow-2xl dark:border-pv-border dark:bg-[rgb(10_17_40)]"
          >
            <button
              type="button"
              title="Skip tutorial"
              aria-label="Skip tutorial"
              onClick={dismissOnboarding}
              className="absolute top-3 right-3 flex size-4 items-center justify-center rounded-full text-pv-muted hover:text-pv-text"
            >
              <X size={12} aria-hidden="true" />
            </button>
            <h2 className="text-2xl font-bold">{heading}</h2>
            <div className="mt-3 text-sm text-pv-muted">{body}</div>
            {badge && (
              <div className="mt-4 flex justify-center">
                <ShortcutBadge shortcut={settings[badge]} />
              </div>
            )}
            {feature && flagNow && (
              <p className="mt-4 animate-attention text-sm font-bold text-green-500">{feature.success}</p>
            )}
            <footer className="mt-6 flex items-center justify-between">
              <button type="button" onClick={dismissOnboarding} className="text-xs text-pv-muted hover:text-pv-text">
                Skip tutorial
              </button>
              {canContinue && (
                <motion.button
                  type="button"
                  onClick={onContinue}
                  whileHover={{ x: 2 }}
                  className="flex items-center gap-1 text-sm font-semibold text-pv-accent"
                >
                  {/* The pulse stays above 85 %: lower, the caption falls under 4.5:1 on the card. */}
                  <span className="flex animate-attention-caption items-center gap-1">
                    {step === 'guide_orb' ? 'Finish setup' : 'Continue'}
                    <span className="animate-attention-nudge">
                      <ArrowRight size={14} aria-hidden="true" />
                    </span>
                  </span>
                </motion.button>
              )}
            </footer>
          </motion.section>
        </AnimatePresence>
      </motion.div>
    </div>
  );
}
