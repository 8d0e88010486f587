import { createContext, useContext, type ReactNode } from 'react';
import { ANONYMOUS_USER_ID } from './storage';

/** Whose stores the providers below read and write. */
export interface UserScope {
  /** The signed-in account's id, or null while nobody is signed in. */
  uid: string | null;
  /** The id that ends the account's storage keys: the uid, or "anonymous". */
  storageId: string;
}

const UserScopeContext = createContext<UserScope | null>(null);

export function UserScopeProvider({ uid, children }: { uid: string | null; children: ReactNode }) {
  return (
    <UserScopeContext.Provider value={{ uid, storageId: uid ?? ANONYMOUS_USER_ID }}>
      {children}
    </UserScopeContext.Provider>
  );
}

export function useUserScope(): UserScope {
  const scope = useContext(UserScopeContext);
  if (!scope) throw new Error('useUserScope must be used within a UserScopeProvider');
  return scope;
}
