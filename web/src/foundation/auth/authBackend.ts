import {
  createUserWithEmailAndPassword,
  getRedirectResult,
  GoogleAuthProvider,
  onAuthStateChanged,
  signInWithCredential,
  signInWithEmailAndPassword,
  signInWithRedirect,
  signOut,
  updateProfile,
  type Auth,
  type User,
} from 'firebase/auth';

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

function toBackendUser(user: User): BackendUser {
  return { uid: user.uid, displayName: user.displayName, email: user.email, photoURL: user.photoURL };
}

export function firebaseAuthBackend(auth: Auth, googleProvider: GoogleAuthProvider): AuthBackend {
  return {
    onStateChanged: (listener) => onAuthStateChanged(auth, (user) => listener(user ? toBackendUser(user) : null)),
    async redirectResult() {
      const result = await getRedirectResult(auth);
      return result?.user ? toBackendUser(result.user) : null;
    },
    async signInWithEmail(email, password) {
      await signInWithEmailAndPassword(auth, email, password);
    },
    async signUpWithEmail(email, password, displayName) {
      const { user } = await createUserWithEmailAndPassword(auth, email, password);
      await updateProfile(user, { displayName });
      return { ...toBackendUser(user), displayName };
    },
    async signInWithGoogleIdToken(idToken) {
      await signInWithCredential(auth, GoogleAuthProvider.credential(idToken));
    },
    startGoogleRedirect: () => signInWithRedirect(auth, googleProvider),
    signOut: () => signOut(auth),
  };
}
