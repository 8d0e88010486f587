import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ANONYMOUS_USER_ID, DEVICE_KEYS, USER_KEYS, readDeviceValue, readUserValue, userKey } from '../storage';
import { useUserScope } from '../userScope';

export const ONBOARDING_STEPS = [
  'welcome',
  'login',
  'login_success',
  'new_note',
  'voice',
  'smart_capture',
  'zelvo',
  'guide_orb',
  'complete',
] as const;

export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

export interface OnboardingContextValue {
  isActive: boolean;
  step: OnboardingStep;
  setStep: (step: OnboardingStep) => void;
  completeOnboarding: () => void;
  dismissOnboarding: () => void;
}

const OnboardingContext = createContext<OnboardingContextValue | null>(null);

function isStep(value: string | null): value is OnboardingStep {
  return value !== null && (ONBOARDING_STEPS as readonly string[]).includes(value);
}

const isFinished = (status: string | null) => status === 'complete' || status === 'dismissed';

// These writes must report their failure as the tutorial's own warning, so they go to storage
// directly rather than through the helpers that log a warning of their own.
function store(key: string, value: string): void {
  localStorage.setItem(key, value);
}

/**
 * Whether the first-run tutorial runs, and at which step. Once anybody has finished or skipped it
 * on this machine it never runs there again, for any account. Runs signed out too, under the
 * "anonymous" keys; the tutorial itself is shown only to a signed-in user.
 */
export function OnboardingProvider({ children }: { children: ReactNode }) {
  // The account chain is built only once the account is known and anew for each account, so the
  // scope's account is the signed-in one and the stored state can be read at once.
  const { uid, storageId } = useUserScope();
  const [isActive, setIsActive] = useState(false);
  const [step, setStep] = useState<OnboardingStep>('welcome');
  const [ready, setReady] = useState(false);
  const lastSeenUser = useRef<string | null>(null);

  const finish = useCallback(
    (status: 'complete' | 'dismissed', warning: string) => {
      setIsActive(false);
      setStep('complete');
      try {
        store(DEVICE_KEYS.initialOnboardingCompleted, 'true');
        store(DEVICE_KEYS.firstBootRecorded, 'true');
        store(userKey(USER_KEYS.onboardingStatus, ANONYMOUS_USER_ID), status);
        if (uid) store(userKey(USER_KEYS.onboardingStatus, uid), status);
      } catch (error) {
        console.warn(warning, error);
      }
    },
    [uid],
  );

  const completeOnboarding = useCallback(() => finish('complete', 'Failed to persist onboarding completion:'), [finish]);
  const dismissOnboarding = useCallback(() => finish('dismissed', 'Failed to persist onboarding dismissal:'), [finish]);

  // Reading the stored state, once the account is known and again for each account.
  useEffect(() => {
    const settle = () => setReady(true);
    if (readDeviceValue(DEVICE_KEYS.initialOnboardingCompleted) === 'true') {
      setIsActive(false);
      setStep('complete');
      return settle();
    }
    if (uid && isFinished(readUserValue(USER_KEYS.onboardingStatus, uid))) {
      completeOnboarding();
      return settle();
    }
    if (!uid) {
      const anonymousStep = readUserValue(USER_KEYS.onboardingStep, ANONYMOUS_USER_ID);
      const nothingToResume = anonymousStep === null || anonymousStep === 'complete';
      if (
        isFinished(readUserValue(USER_KEYS.onboardingStatus, ANONYMOUS_USER_ID)) ||
        (readDeviceValue(DEVICE_KEYS.firstBootRecorded) === 'true' && nothingToResume)
      ) {
        setIsActive(false);
        setStep('complete');
        return settle();
      }
    }
    try {
      store(DEVICE_KEYS.firstBootRecorded, 'true');
    } catch (error) {
      console.warn('Failed to persist onboarding step:', error);
    }
    const stored = readUserValue(USER_KEYS.onboardingStep, storageId);
    setStep(isStep(stored) && stored !== 'complete' ? stored : 'welcome');
    setIsActive(true);
    settle();
  }, [uid, storageId, completeOnboarding]);

  // Keeping the step, so a reload resumes where the user was.
  useEffect(() => {
    if (!ready || !isActive) return;
    try {
      store(userKey(USER_KEYS.onboardingStep, storageId), step);
    } catch (error) {
      console.warn('Failed to persist onboarding step:', error);
    }
  }, [ready, isActive, step, storageId]);

  // The user check: an account that finished elsewhere ends it here; a new sign-in moves past the
  // steps that wait for one.
  useEffect(() => {
    if (!ready || !uid || uid === lastSeenUser.current) return;
    lastSeenUser.current = uid;
    if (isFinished(readUserValue(USER_KEYS.onboardingStatus, uid))) {
      completeOnboarding();
    } else if (isActive && (step === 'welcome' || step === 'login')) {
      setStep('login_success');
    }
  }, [ready, uid, isActive, step, completeOnboarding]);

  const value = useMemo(
    () => ({ isActive, step, setStep, completeOnboarding, dismissOnboarding }),
    [isActive, step, completeOnboarding, dismissOnboarding],
  );
  return <OnboardingContext.Provider value={value}>{children}</OnboardingContext.Provider>;
}

export function useOnboarding(): OnboardingContextValue {
  const context = useContext(OnboardingContext);
  if (!context) throw new Error('useOnboarding must be used within an OnboardingProvider');
  return context;
}
