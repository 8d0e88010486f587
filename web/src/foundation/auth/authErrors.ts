// The texts the sign-in dialog shows for a failed sign-in, picked by the error's message (the
// sign-in service puts its code, such as "auth/invalid-credential", into the message).

import { sendWindowEvent } from '../storage';

export const SIGN_IN_UNAVAILABLE = 'Sign-in is unavailable: the cloud service is not configured.';
export const GENERIC_AUTH_ERROR = 'An error occurred during authentication. Please try again.';

const RULES: Array<[codes: string[], text: () => string]> = [
  [['auth/popup-blocked'], () => 'The sign-in popup was blocked. Please allow popups for this app.'],
  [
    ['auth/unauthorized-domain'],
    () =>
      `This page's origin (${window.location.origin}) is not authorized for this sign-in method. ` +
      'Add it to the authorized domains of the Firebase project.',
  ],
  [
    ['auth/invalid-credential', 'auth/user-not-found', 'auth/wrong-password'],
    () => 'Invalid email or password. Please try again.',
  ],
  [['auth/email-already-in-use'], () => 'An account with this email already exists.'],
  [['auth/weak-password'], () => 'Password should be at least 6 characters.'],
  [['auth/invalid-email'], () => 'Please enter a valid email address.'],
  [['auth/network-request-failed'], () => 'Network error. Please check your connection.'],
  // Without the cloud configuration nobody can sign in; say so rather than "try again".
  [['Firebase is not configured.'], () => SIGN_IN_UNAVAILABLE],
];

export function authErrorText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error ?? '');
  for (const [codes, text] of RULES) {
    if (codes.some((code) => message.includes(code))) return text();
  }
  return GENERIC_AUTH_ERROR;
}

// A failure can come while no dialog listens: at a cold start the link that started the program
// is refused while the loading screen still shows. The last one waits until a dialog has shown it.
let unshown: string | null = null;

/** Tells the sign-in dialog why a sign-in failed; kept until a dialog has shown it. */
export function announceAuthError(text: string): void {
  unshown = text;
  sendWindowEvent('pivra-auth-error', text);
}

/** The failure that no dialog has shown yet, or null. */
export function unshownAuthError(): string | null {
  return unshown;
}

/** A dialog has shown the failure: it is not shown again. */
export function authErrorShown(): void {
  unshown = null;
}
