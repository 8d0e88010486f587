import { usePreloadDesktopViews } from '../foundation/lazyViews';
import { ToastStack } from '../foundation/notifications/ToastStack';

/**
 * The overlay's root: a transparent layer over the whole window that lets every click through.
 * Floating views sit inside it and take pointer events for their own areas only.
 */
export function App() {
  usePreloadDesktopViews();
  return (
    <div id="overlay-root" className="pointer-events-none fixed inset-0 bg-transparent font-sans">
      <ToastStack />
    </div>
  );
}
