import { DEVICE_KEYS } from '../storage';

// The browser sign-in hands its result back through a "pivra://auth" link, and any web page or
// local program can open such a link. So the program accepts one only while a sign-in that it
// started itself is pending, and only with the one-time state value it put into the hosted page's
// address: a random value, good for one link, that expires. It is kept in local storage rather
// than in memory because the link may be what starts the program again.

/** How long the hosted page's answer is awaited. */
export const SIGN_IN_STATE_LIFETIME_MS = 10 * 60 * 1000;

interface PendingSignIn {
  state: string;
  expiresAt: number;
}

function randomState(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function readPending(): PendingSignIn | null {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(DEVICE_KEYS.pendingSignIn) ?? 'null');
    if (!value || typeof value !== 'object') return null;
    const { state, expiresAt } = value as Partial<PendingSignIn>;
    return typeof state === 'string' && state && typeof expiresAt === 'number' ? { state, expiresAt } : null;
  } catch {
    return null;
  }
}

function clearPending(): void {
  try {
    localStorage.removeItem(DEVICE_KEYS.pendingSignIn);
  } catch {
    // Nothing stored, nothing to clear.
  }
}

/** Starts a browser sign-in: a new state replaces any earlier one. Answers the state. */
export function beginBrowserSignIn(now: number = Date.now()): string {
  const pending: PendingSignIn = { state: randomState(), expiresAt: now + SIGN_IN_STATE_LIFETIME_MS };
  localStorage.setItem(DEVICE_KEYS.pendingSignIn, JSON.stringify(pending));
  return pending.state;
}

export type SignInStateCheck = 'accepted' | 'none-pending' | 'expired' | 'mismatch';

/**
 * Checks the state a returning link carries. The pending sign-in is used up when the state
 * matches, and dropped when it has expired; a wrong state leaves it waiting for the right one.
 */
export function takeBrowserSignIn(state: string | null, now: number = Date.now()): SignInStateCheck {
  const pending = readPending();
  if (!pending) return 'none-pending';
  if (now > pending.expiresAt) {
    clearPending();
    return 'expired';
  }
  if (state !== pending.state) return 'mismatch';
  clearPending();
  return 'accepted';
}

/** The hosted sign-in page's address with the state that it must hand back. */
export function browserSignInUrl(pageUrl: string, state: string): string {
  const url = new URL(pageUrl);
  url.searchParams.set('state', state);
  return url.toString();
}

/**
 * Where the hosted sign-in page lives: its build setting, else "/auth.html" on the cloud
 * project's sign-in domain (the project's own web host). Empty without either.
 */
export function hostedSignInPage(env: ImportMetaEnv = import.meta.env): string {
  if (env.VITE_AUTH_PAGE_URL) return env.VITE_AUTH_PAGE_URL;
  return env.VITE_FIREBASE_AUTH_DOMAIN ? `https://${env.VITE_FIREBASE_AUTH_DOMAIN}/auth.html` : '';
}
