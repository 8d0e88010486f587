import type { ReactNode } from 'react';
import type { AuthBackend } from '../auth/authBackend';
import { AuthProvider, useAuth } from '../auth/AuthProvider';
import { LoadingScreen } from '../auth/LoadingScreen';
import { UserScopedProviders } from './UserScopedProviders';

/**
 * The providers of the desktop page: the account outermost, then the chain that belongs to the
 * signed-in account (or to nobody, under the "anonymous" keys), rebuilt whenever it changes.
 */
export function AppProviders({ children, backend }: { children: ReactNode; backend?: AuthBackend | null }) {
  return (
    <AuthProvider backend={backend}>
      <AccountChain>{children}</AccountChain>
    </AuthProvider>
  );
}

function AccountChain({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  // No store may start before it knows whose keys to read.
  if (loading) return <LoadingScreen />;
  return <UserScopedProviders uid={user?.uid ?? null}>{children}</UserScopedProviders>;
}
