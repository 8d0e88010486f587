import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import { bootElapsedMs } from './foundation/boot';
// The cloud clients are made once, while the entry loads, whether or not anyone signs in.
import './foundation/firebase';
import { isInsideHost } from './bridge';
import { RootView } from './RootView';
import './index.css';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('Could not find root element to mount to');

console.info(`[boot] webview scripts parsed in ${bootElapsedMs()}ms`);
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
