// What the account provider needs from the sign-in service, in one small seam: the Firebase
// client in the program, an in-memory fake in unit tests.

/** An account as the sign-in service reports it, before the program's fall-backs. */
export interface BackendUser {
  uid: string;
  displayName: string | null;
  email: string | null;
  photoURL: string | null;
}

export interface AuthBackend {
  /** Accounts and their copies are kept on this machine only. */
  readonly onThisDevice?: boolean;
  /** Why the accounts could not be read, once the first sign-in state is known; null when they could. */
  problem?(): string | null;
  /** Calls the listener with the current account at once and on every change; answers the stop. */
  onStateChanged(listener: (user: BackendUser | null) => void): () => void;
  /** The account of a redirect sign-in that was under way when the page loaded, if any. */
  redirectResult(): Promise<BackendUser | null>;
  signInWithEmail(email: string, password: string): Promise<void>;
  /** Creates the account and stores its display name; answers the account with that name. */
  signUpWithEmail(email: string, password: string, displayName: string): Promise<BackendUser>;
  /** Signs in with an ID token of the Google account. */
  signInWithGoogleIdToken(idToken: string): Promise<void>;
  /** Starts a Google sign-in by redirect inside the web view. */
  startGoogleRedirect(): Promise<void>;
  signOut(): Promise<void>;
}
