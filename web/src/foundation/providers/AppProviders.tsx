import type { ReactNode } from 'react';
import { UserScopedProviders } from './UserScopedProviders';

/**
 * The providers of the desktop page. The account provider will sit outermost and hand the
 * signed-in user's id (null while nobody is signed in) to the user-scoped chain; until it does,
 * the chain runs for nobody, under the "anonymous" keys.
 */
export function AppProviders({ children }: { children: ReactNode }) {
  return <UserScopedProviders uid={null}>{children}</UserScopedProviders>;
}
