import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { bootElapsedMs } from './boot';
// The cloud clients are made once, while the entry loads, whether or not anyone signs in.
import './foundation/firebase';
import { RootView } from './RootView';
import './index.css';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('Could not find root element to mount to');

console.info(`[boot] webview scripts parsed in ${bootElapsedMs()}ms`);
console.log('Pivra: Mounting App...');

createRoot(rootElement).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
