import { StrictMode } from 'react';
import { prerender } from 'react-dom/static';
import { RootView } from './RootView';

/**
 * The site's page as a plain browser first shows it, rendered ahead by the build (outside the host,
 * so RootView chooses the site). The tree is the one main.tsx hydrates.
 */
export async function renderSite(): Promise<string> {
  const { prelude } = await prerender(
    <StrictMode>
      <RootView />
    </StrictMode>,
  );
  return new Response(prelude).text();
}
