import { Suspense } from 'react';
import { AuthGate } from './foundation/auth';
import { lazyView } from './foundation/lazyViews';
import { AppProviders } from './foundation/providers/AppProviders';
import { App } from './overlay/App';
import { isInsideHost } from './bridge';

const LandingPage = lazyView(() => import('./site/LandingPage'), 'LandingPage');

/** Inside the desktop host the overlay with its providers; in a plain browser the marketing site. */
export function RootView() {
  if (isInsideHost()) {
    return (
      <AppProviders>
        <AuthGate>
          <App />
        </AuthGate>
      </AppProviders>
    );
  }
  return (
    <Suspense fallback={<div className="h-full min-h-screen bg-[#030303]" />}>
      <LandingPage />
    </Suspense>
  );
}
