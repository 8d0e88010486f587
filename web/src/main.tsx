import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { bootElapsedMs } from './foundation/boot';
// Where accounts and their copies live is decided once, while the entry loads, and the cloud
// clients (when there are any) are made then, whether or not anyone signs in.
import { CLOUD_MODE_LINE } from './foundation/cloudMode';
import { isInsideHost } from './bridge';
import { RootView } from './RootView';
import './index.css';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('Could not find root element to mount to');

console.info(`[boot] webview scripts parsed in ${bootElapsedMs()}ms`);
console.info(CLOUD_MODE_LINE);
console.log('Pivra: Mounting App...');

const page = (
  <StrictMode>
    <RootView />
  </StrictMode>
);

// A site page that the web host pre-rendered is taken over as it is; the desktop page is always
// rendered afresh.
if (rootElement.hasChildNodes() && !isInsideHost()) {
  hydrateRoot(rootElement, page);
} else {
  createRoot(rootElement).render(page);
}
