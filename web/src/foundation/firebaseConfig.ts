// The cloud web configuration as the build settings give it, read without the cloud SDK: the page
// decides from it whether it uses the cloud service at all, and only then loads the SDK.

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

/** This build's configuration. */
export const firebaseConfig = readFirebaseConfig(import.meta.env);

export const isConfigured = firebaseConfig.apiKey !== '';
