import { lazy, Suspense } from 'react';
import { App } from './overlay/App';
import { isInsideHost } from './overlay/bridge';

const LandingPage = lazy(() => import('./site/LandingPage').then((m) => ({ default: m.LandingPage })));

/** Inside the desktop host the overlay; in a plain browser the marketing site. */
export function RootView() {
  if (isInsideHost()) return <App />;
  return (
    <Suspense fallback={<div className="h-full min-h-screen bg-[#030303]" />}>
      <LandingPage />
    </Suspense>
  );
}
