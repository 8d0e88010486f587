/// <reference types="vite/client" />

// Build settings of the web interface (set in the environment or a .env file when building).
interface ImportMetaEnv {
  readonly VITE_FIREBASE_API_KEY?: string;
  readonly VITE_FIREBASE_AUTH_DOMAIN?: string;
  readonly VITE_FIREBASE_PROJECT_ID?: string;
  readonly VITE_FIREBASE_STORAGE_BUCKET?: string;
  readonly VITE_FIREBASE_MESSAGING_SENDER_ID?: string;
  readonly VITE_FIREBASE_APP_ID?: string;
  /**
   * Test and local builds only: a local stand-in for the sign-in service, e.g.
   * "http://127.0.0.1:9099" (web/stand-ins/auth-stand-in.mjs). Ignored by a build of mode "production".
   */
  readonly VITE_FIREBASE_AUTH_EMULATOR_URL?: string;
  /** Test and local builds only: a local stand-in for the database, as "host:port". */
  readonly VITE_FIRESTORE_EMULATOR_HOST?: string;
  /** The hosted sign-in page; "https://" + the sign-in domain + "/auth.html" when not set. */
  readonly VITE_AUTH_PAGE_URL?: string;
  /** The picture of an account that has none. */
  readonly VITE_DEFAULT_AVATAR_URL?: string;
  /** The back end's base address; empty in the shipped build. Outside https only a loopback address is used. */
  readonly VITE_API_BASE?: string;
  /** The hosted back end's absolute https address, ending in "/api". */
  readonly VITE_HOSTED_API_BASE?: string;
  /** The domain suffix of the hosted development environment, whose pages reach the back end at "/api". */
  readonly VITE_DEV_HOST_SUFFIX?: string;
  /** The favicon service's base address (it answers "/s2/favicons"); the public service when not set. */
  readonly VITE_FAVICON_SERVICE_URL?: string;
  /** The product's web site, e.g. "https://pivra.app". */
  readonly VITE_SITE_URL?: string;
  /** The address that answers users' questions. */
  readonly VITE_SUPPORT_EMAIL?: string;
  /** The invitation to the user community's chat server. */
  readonly VITE_COMMUNITY_INVITE_URL?: string;
  /** Where the site's videos and their poster live; empty: the site shows no video. */
  readonly VITE_SITE_MEDIA_URL?: string;
  /** The web-search console's 16-hex-digit verification token; empty: no verification page. */
  readonly VITE_SITE_VERIFICATION_TOKEN?: string;
  /**
   * The public dictionary service the look-up falls back to (https, or http to a loopback address);
   * empty: no fall-back, and nothing is sent.
   */
  readonly VITE_DICTIONARY_API_BASE?: string;
}

/** The program's version from config/app.json, fixed when the page is built. */
declare const __PIVRA_VERSION__: string;

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
