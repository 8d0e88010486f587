import { LayoutGroup } from 'motion/react';
import { Suspense, useMemo } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { usePreloadDesktopViews } from '../foundation/lazyViews';
import { ToastStack } from '../foundation/notifications/ToastStack';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { useActiveContext } from '../bridge';
import { useInteraction, useScreenSync } from '../foundation/interaction';
import { useNotes } from '../notes';
import { useInteractionModeRule } from './modeRule';
import { OverlayNotesContext, useNoteActions } from './noteActions';

/**
 * The overlay's root, shown to a signed-in user inside the per-account providers: a transparent
 * layer over the whole window that lets every click through. Floating views sit inside it, take
 * pointer events for their own areas only and report those areas as interaction zones.
 *
 * The views mount in this order, lowest first: guide orb, welcome popup, capture overlay,
 * extracted-text viewer, AI status bubble, then inside the layout group the notifications, the
 * docked-notes rail, the hidden-notes panel, the dashboard (always mounted, shown through
 * `isOpen`), the floating notes, the capture menu, the reply assistant, the crop-and-ask dialog,
 * the voice display, the floating dictionary and the start-up update check. Each joins the tree in
 * its place when it exists; views loaded on demand sit in a boundary of their own that shows
 * nothing while they load.
 */
export function App() {
  const { user } = useAuth();
  const { showGuideOrb, defaultNoteColor, defaultNoteSize } = useSettings();
  const activeContext = useActiveContext();
  const { isFocusMode } = useInteraction();
  // The one note store of the overlay: every view that shows or makes notes gets it from here.
  const notes = useNotes(activeContext, isFocusMode);
  const noteActions = useNoteActions(notes, defaultNoteColor, defaultNoteSize);
  const overlayNotes = useMemo(() => ({ ...notes, ...noteActions }), [notes, noteActions]);

  // Start-up effects run in this order: the preload, the mode rule, the screen sync.
  usePreloadDesktopViews();
  useInteractionModeRule({ userId: user?.uid ?? null, showGuideOrb, visibleNoteCount: notes.visibleNotes.length });
  useScreenSync();

  return (
    <OverlayNotesContext.Provider value={overlayNotes}>
      <Suspense fallback={null}>
        <div id="overlay-root" className="pointer-events-none fixed inset-0 bg-transparent font-sans">
          <LayoutGroup>
            <ToastStack />
          </LayoutGroup>
        </div>
      </Suspense>
    </OverlayNotesContext.Provider>
  );
}
