/// <reference types="vite/client" />

// Build settings of the web interface (set in the environment or a .env file when building).
interface ImportMetaEnv {
  readonly VITE_FIREBASE_API_KEY?: string;
  readonly VITE_FIREBASE_AUTH_DOMAIN?: string;
  readonly VITE_FIREBASE_PROJECT_ID?: string;
  readonly VITE_FIREBASE_STORAGE_BUCKET?: string;
  readonly VITE_FIREBASE_MESSAGING_SENDER_ID?: string;
  readonly VITE_FIREBASE_APP_ID?: string;
  /** Test and local builds only: a local stand-in for the sign-in service, e.g. "http://127.0.0.1:9099". */
  readonly VITE_FIREBASE_AUTH_EMULATOR_URL?: string;
  /** Test and local builds only: a local stand-in for the database, as "host:port". */
  readonly VITE_FIRESTORE_EMULATOR_HOST?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
