import { getApp, getApps, initializeApp, type FirebaseApp } from 'firebase/app';
import { connectAuthEmulator, getAuth, GoogleAuthProvider, type Auth } from 'firebase/auth';
import { connectFirestoreEmulator, initializeFirestore, type Firestore } from 'firebase/firestore';
import {
  connectFirestoreEmulator as connectLiteFirestoreEmulator,
  getFirestore as getLiteFirestore,
  type Firestore as LiteFirestore,
} from 'firebase/firestore/lite';

// The cloud clients, created once when the entry loads and shared by the whole page. Without an
// API key there is no app and no client, and every part that uses them takes its
// not-configured path.

export interface FirebaseWebConfig {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

/** Local stand-ins for the cloud services, for test builds. */
export interface FirebaseEmulators {
  authUrl?: string;
  /** "host:port" */
  firestoreHost?: string;
}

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

export function readFirebaseConfig(env: ImportMetaEnv): FirebaseWebConfig {
  return {
    apiKey: env.VITE_FIREBASE_API_KEY ?? '',
    authDomain: env.VITE_FIREBASE_AUTH_DOMAIN ?? '',
    projectId: env.VITE_FIREBASE_PROJECT_ID ?? '',
    storageBucket: env.VITE_FIREBASE_STORAGE_BUCKET ?? '',
    messagingSenderId: env.VITE_FIREBASE_MESSAGING_SENDER_ID ?? '',
    appId: env.VITE_FIREBASE_APP_ID ?? '',
  };
}

/**
 * The stand-in addresses of a test or local build. A production build ignores both stand-ins
 * even when their settings are present: a shipped program must never hand passwords, tokens or
 * the user's data to a local server.
 */
export function readEmulators(env: ImportMetaEnv): FirebaseEmulators {
  const authUrl = env.MODE === 'production' ? undefined : env.VITE_FIREBASE_AUTH_EMULATOR_URL || undefined;
  const firestoreHost = env.MODE === 'production' ? undefined : env.VITE_FIRESTORE_EMULATOR_HOST || undefined;
  return { authUrl, firestoreHost };
}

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

const config = readFirebaseConfig(import.meta.env);

export const isConfigured = config.apiKey !== '';
export const { app, auth, db, dbLite, googleProvider } = createFirebaseClients(config, readEmulators(import.meta.env));
