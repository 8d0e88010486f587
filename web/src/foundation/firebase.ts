import { getApp, getApps, initializeApp, type FirebaseApp } from 'firebase/app';
import { connectAuthEmulator, getAuth, GoogleAuthProvider, type Auth } from 'firebase/auth';
import { connectFirestoreEmulator, initializeFirestore, type Firestore } from 'firebase/firestore';
import {
  connectFirestoreEmulator as connectLiteFirestoreEmulator,
  getFirestore as getLiteFirestore,
  type Firestore as LiteFirestore,
} from 'firebase/firestore/lite';
import { firebaseConfig, readEmulators, type FirebaseEmulators, type FirebaseWebConfig } from './firebaseConfig';

// The cloud clients, created once when this module loads and shared by the whole page. The page
// loads it only in a build with the cloud web configuration (cloudMode.ts), so a build without one
// never fetches the SDK. Without an API key there is no app and no client.

export { isConfigured, readEmulators, readFirebaseConfig, type FirebaseEmulators, type FirebaseWebConfig } from './firebaseConfig';

export interface FirebaseClients {
  app: FirebaseApp | null;
  auth: Auth | null;
  /** The full database client, for live subscriptions. */
  db: Firestore | null;
  /** The light database client, for single reads and writes. */
  dbLite: LiteFirestore | null;
  googleProvider: GoogleAuthProvider | null;
}

/** The project's database is the one named "default", not the unnamed "(default)". */
export const DATABASE_ID = 'default';

function splitHost(hostAndPort: string): [string, number] {
  const separator = hostAndPort.lastIndexOf(':');
  return [hostAndPort.slice(0, separator), Number(hostAndPort.slice(separator + 1))];
}

export function createFirebaseClients(config: FirebaseWebConfig, emulators: FirebaseEmulators = {}): FirebaseClients {
  if (!config.apiKey) return { app: null, auth: null, db: null, dbLite: null, googleProvider: null };

  const app = getApps().length > 0 ? getApp() : initializeApp(config);
  const auth = getAuth(app);
  // Long polling instead of a streaming connection, which some networks and proxies break.
  const db = initializeFirestore(app, { experimentalForceLongPolling: true }, DATABASE_ID);
  const dbLite = getLiteFirestore(app, DATABASE_ID);
  const googleProvider = new GoogleAuthProvider();
  googleProvider.addScope('profile');

  if (emulators.authUrl) connectAuthEmulator(auth, emulators.authUrl, { disableWarnings: true });
  if (emulators.firestoreHost) {
    const [host, port] = splitHost(emulators.firestoreHost);
    connectFirestoreEmulator(db, host, port);
    connectLiteFirestoreEmulator(dbLite, host, port);
  }
  return { app, auth, db, dbLite, googleProvider };
}

export const { app, auth, db, dbLite, googleProvider } = createFirebaseClients(firebaseConfig, readEmulators(import.meta.env));
