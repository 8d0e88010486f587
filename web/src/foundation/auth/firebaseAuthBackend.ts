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
import type { AuthBackend, BackendUser } from './authBackend';

// The sign-in seam on the Firebase client. Loaded only by a build with the cloud configuration.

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
