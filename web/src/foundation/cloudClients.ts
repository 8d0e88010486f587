import { firebaseAuthBackend } from './auth/firebaseAuthBackend';
import { auth, db, dbLite, googleProvider } from './firebase';
import { createFirestoreCloudStore } from './sync/firestoreCloudStore';

// The cloud service's side of the page's seams, with the SDK, in a chunk of its own that only a
// build with the cloud configuration loads (cloudMode.ts).

export const cloudAuth = auth;
export const cloudAuthBackend = auth && googleProvider ? firebaseAuthBackend(auth, googleProvider) : null;
export const cloudStore = db && dbLite ? createFirestoreCloudStore(db, dbLite) : null;
