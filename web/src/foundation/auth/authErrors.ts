// The texts the sign-in dialog shows for a failed sign-in, picked by the error's message (the
// sign-in service puts its code, such as "auth/invalid-credential", into the message).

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
