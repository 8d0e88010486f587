import type { AuthBackend, BackendUser } from '../foundation/auth/authBackend';

// An in-memory sign-in service for unit tests. It fails the way the real one does (an error whose
// message holds the service's code) and, like the real one, announces a new account before its
// display name is stored.

export interface FakeAuthBackend extends AuthBackend {
  current: BackendUser | null;
  /** ID tokens the fake accepts, with the account each one signs in. */
  googleAccounts: Map<string, BackendUser>;
  signedInWithTokens: string[];
  addAccount(email: string, password: string, user: Omit<BackendUser, 'email'>): void;
  /** The service's own notice, as after a sign-out in another window or an expired session. */
  announce(user: BackendUser | null): void;
}

const serviceError = (code: string) => new Error(`Firebase: Error (auth/${code}).`);

export function createFakeAuthBackend(initial: BackendUser | null = null): FakeAuthBackend {
  const listeners = new Set<(user: BackendUser | null) => void>();
  const accounts = new Map<string, { password: string; user: BackendUser }>();
  let nextId = 1;

  const fake: FakeAuthBackend = {
    current: initial,
    googleAccounts: new Map(),
    signedInWithTokens: [],
    addAccount(email, password, user) {
      accounts.set(email, { password, user: { ...user, email } });
    },
    announce(user) {
      fake.current = user;
      for (const listener of [...listeners]) listener(user);
    },
    onStateChanged(listener) {
      listeners.add(listener);
      // The real service answers once it has read its stored session, never synchronously.
      queueMicrotask(() => {
        if (listeners.has(listener)) listener(fake.current);
      });
      return () => listeners.delete(listener);
    },
    redirectResult: async () => null,
    async signInWithEmail(email, password) {
      const account = accounts.get(email);
      if (!account || account.password !== password) throw serviceError('invalid-credential');
      fake.announce(account.user);
    },
    async signUpWithEmail(email, password, displayName) {
      if (accounts.has(email)) throw serviceError('email-already-in-use');
      if (password.length < 6) throw serviceError('weak-password');
      const user: BackendUser = { uid: `user-${nextId++}`, displayName: null, email, photoURL: null };
      accounts.set(email, { password, user });
      // The notice comes first, still without the name.
      fake.announce(user);
      await Promise.resolve();
      user.displayName = displayName;
      return { ...user };
    },
    async signInWithGoogleIdToken(idToken) {
      fake.signedInWithTokens.push(idToken);
      const user = fake.googleAccounts.get(idToken);
      if (!user) throw serviceError('invalid-credential');
      fake.announce(user);
    },
    startGoogleRedirect: async () => {},
    async signOut() {
      fake.announce(null);
    },
  };
  return fake;
}
