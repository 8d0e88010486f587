import { LayoutGroup } from 'motion/react';
import { Suspense } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { usePreloadDesktopViews } from '../foundation/lazyViews';
import { ToastStack } from '../foundation/notifications/ToastStack';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { useScreenSync } from '../foundation/interaction';
import { useInteractionModeRule } from './modeRule';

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
  const { showGuideOrb } = useSettings();

  // Start-up effects run in this order: the preload, the mode rule, the screen sync.
  usePreloadDesktopViews();
  useInteractionModeRule({ userId: user?.uid ?? null, showGuideOrb });
  useScreenSync();

  return (
    <Suspense fallback={null}>
      <div id="overlay-root" className="pointer-events-none fixed inset-0 bg-transparent font-sans">
        <LayoutGroup>
          <ToastStack />
        </LayoutGroup>
      </div>
    </Suspense>
  );
}
