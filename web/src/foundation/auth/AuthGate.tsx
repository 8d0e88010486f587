import { useEffect, useState, type ReactNode } from 'react';
import { bootElapsedMs } from '../boot';
import { invokeCommand, isInsideHost } from '../../bridge';
import { useInteraction } from '../interaction';
import { useWindowEvent } from '../storage';
import { useAuth } from './AuthProvider';
import { LoadingScreen } from './LoadingScreen';
import { SignInModal } from './SignInModal';
import { useSignedOutWake } from './useSignedOutWake';

/**
 * Shows its children only to a signed-in user; otherwise the sign-in dialog, which the user may
 * dismiss and a shortcut brings back. Reveals the overlay window once the sign-in state is known.
 * Lives inside the per-account chain, so every change of account starts it afresh.
 */
export function AuthGate({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  const [dismissed, setDismissed] = useState(false);
  const signedOut = !user && !loading;

  // The window shows as soon as the view for the known sign-in state is in the page. A hidden page
  // draws nothing, so a pause here would not buy a painted first frame, only a later one: the
  // frame follows the map at once.
  useEffect(() => {
    if (loading || !isInsideHost()) return;
    console.info(`[boot] auth resolved, revealing UI at ${bootElapsedMs()}ms`);
    invokeCommand('show_main_window').catch(() => {
      // The host's safety net shows the window if this never arrives.
    });
  }, [loading]);

  const { setInteractionMode } = useInteraction();
  useEffect(() => {
    // While the dialog is open it claims the whole overlay itself; dismissed, nothing is up.
    if (signedOut && dismissed) setInteractionMode('ghost');
  }, [signedOut, dismissed, setInteractionMode]);

  useWindowEvent('pivra-open-login', () => setDismissed(false));
  useWindowEvent('pivra-close-login', () => setDismissed(true));

  useSignedOutWake(signedOut, () => {
    invokeCommand('bring_pivra_to_top').catch(() => {});
    setDismissed(false);
  });

  if (loading) return <LoadingScreen />;
  if (user) return <>{children}</>;
  return dismissed ? null : <SignInModal />;
}
