import { useEffect } from 'react';
import { readUserValue, USER_KEYS } from '../foundation/storage';
import { getHostWindow, isInsideHost } from '../bridge';
import { useInteraction, type InteractionMode } from '../foundation/interaction';

/** What is open on the overlay, as far as the interaction mode cares. */
export interface OverlayActivity {
  dashboardOpen: boolean;
  dictionaryOpen: boolean;
  /** Recording, processing, or a transcript or an error still on show. */
  voiceBusy: boolean;
  captureMenuOpen: boolean;
  textViewerOpen: boolean;
  cropAskOpen: boolean;
  visibleNoteCount: number;
  onboardingActive: boolean;
  welcomeDue: boolean;
  quickAccessOpen: boolean;
  showGuideOrb: boolean;
}

/**
 * The overlay's standing mode: nothing takes the mouse when nothing is up; the whole overlay while
 * a large view is open; otherwise only the zones. `restoreWindow` asks for the window to be
 * brought forward, for the views that need the keyboard or the front.
 */
export function decideInteractionMode(activity: OverlayActivity): { mode: InteractionMode; restoreWindow: boolean } {
  const wholeOverlay =
    activity.dashboardOpen ||
    activity.dictionaryOpen ||
    activity.onboardingActive ||
    activity.textViewerOpen ||
    activity.cropAskOpen;
  const somethingUp =
    wholeOverlay ||
    activity.voiceBusy ||
    activity.captureMenuOpen ||
    activity.visibleNoteCount > 0 ||
    activity.welcomeDue ||
    activity.quickAccessOpen ||
    activity.showGuideOrb;
  if (!somethingUp) return { mode: 'ghost', restoreWindow: false };
  const restoreWindow =
    activity.dashboardOpen ||
    activity.dictionaryOpen ||
    activity.captureMenuOpen ||
    activity.textViewerOpen ||
    activity.cropAskOpen;
  return { mode: wholeOverlay ? 'dashboard' : 'floating', restoreWindow };
}

/** Whether the welcome popup is waiting for this user, read from storage when asked. */
export function isWelcomeDue(userId: string | null, onboardingActive: boolean): boolean {
  if (!userId || onboardingActive) return false;
  return (
    readUserValue(USER_KEYS.hasLaunchedBefore, userId) === 'true' &&
    readUserValue(USER_KEYS.welcomeDismissed, userId) !== 'true'
  );
}

/** Shows, unminimizes, raises and focuses the overlay window, each step where the window has it. */
export async function restoreOverlayWindow(): Promise<void> {
  const hostWindow = getHostWindow();
  await hostWindow.show?.();
  await hostWindow.unminimize?.();
  await hostWindow.setAlwaysOnTop?.(true);
  await hostWindow.setFocus?.();
}

/** The rule's inputs; a view that is not on the overlay counts as closed. */
export type ModeRuleInputs = Partial<Omit<OverlayActivity, 'welcomeDue' | 'showGuideOrb'>> & {
  userId: string | null;
  showGuideOrb: boolean;
};

/**
 * Sets the standing mode again whenever what is open changes. The welcome flags are read only
 * then, so dismissing the welcome shows at the next change, not at once.
 */
export function useInteractionModeRule(inputs: ModeRuleInputs): void {
  const { setInteractionMode } = useInteraction();
  const {
    userId,
    dashboardOpen = false,
    dictionaryOpen = false,
    voiceBusy = false,
    captureMenuOpen = false,
    textViewerOpen = false,
    cropAskOpen = false,
    visibleNoteCount = 0,
    onboardingActive = false,
    quickAccessOpen = false,
    showGuideOrb,
  } = inputs;

  useEffect(() => {
    const { mode, restoreWindow } = decideInteractionMode({
      dashboardOpen,
      dictionaryOpen,
      voiceBusy,
      captureMenuOpen,
      textViewerOpen,
      cropAskOpen,
      visibleNoteCount,
      onboardingActive,
      welcomeDue: isWelcomeDue(userId, onboardingActive),
      quickAccessOpen,
      showGuideOrb,
    });
    setInteractionMode(mode);
    if (restoreWindow && isInsideHost()) {
      restoreOverlayWindow().catch((error) => console.error('Failed to restore window on activity:', error));
    }
  }, [
    setInteractionMode,
    userId,
    dashboardOpen,
    dictionaryOpen,
    voiceBusy,
    captureMenuOpen,
    textViewerOpen,
    cropAskOpen,
    visibleNoteCount,
    onboardingActive,
    quickAccessOpen,
    showGuideOrb,
  ]);
}
