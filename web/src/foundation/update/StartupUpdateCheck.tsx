import { useEffect } from 'react';
import { isInsideHost } from '../../bridge';
import { checkForUpdate, setPendingUpdate, setUpdateAvailable } from './updateCheck';

/** How long after start the quiet check waits, so that it never competes with the start itself. */
export const STARTUP_CHECK_DELAY_MS = 4000;

/**
 * The quiet check a few seconds after start: a newer release becomes the pending update and the
 * availability flag; none clears a flag an earlier run left; a failure is only logged and the flag
 * stays as it was. Renders nothing; outside the desktop shell it does nothing.
 */
export function StartupUpdateCheck() {
  useEffect(() => {
    if (!isInsideHost()) return;
    let active = true;
    const timer = setTimeout(async () => {
      try {
        const update = await checkForUpdate();
        if (!active) return;
        if (update) {
          setPendingUpdate(update);
          setUpdateAvailable(true, update.version);
        } else {
          setUpdateAvailable(false);
        }
      } catch (error) {
        if (active) console.warn('[UpdateCheckService] Startup update check failed:', error);
      }
    }, STARTUP_CHECK_DELAY_MS);
    return () => {
      active = false;
      clearTimeout(timer);
    };
  }, []);
  return null;
}
