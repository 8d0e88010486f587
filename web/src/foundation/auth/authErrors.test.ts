import { expect, it } from 'vitest';
import { authErrorText } from './authErrors';

it.each([
  ['Firebase: Error (auth/popup-blocked).', 'The sign-in popup was blocked. Please allow popups for this app.'],
  ['Firebase: Error (auth/invalid-credential).', 'Invalid email or password. Please try again.'],
  ['Firebase: Error (auth/user-not-found).', 'Invalid email or password. Please try again.'],
  ['Firebase: Error (auth/wrong-password).', 'Invalid email or password. Please try again.'],
  ['Firebase: Error (auth/email-already-in-use).', 'An account with this email already exists.'],
  ['Firebase: Password should be at least 6 characters (auth/weak-password).', 'Password should be at least 6 characters.'],
  ['Firebase: Error (auth/invalid-email).', 'Please enter a valid email address.'],
  ['Firebase: Error (auth/network-request-failed).', 'Network error. Please check your connection.'],
  ['Firebase is not configured.', 'Sign-in is unavailable: the cloud service is not configured.'],
  ['Firebase: Error (auth/too-many-requests).', 'An error occurred during authentication. Please try again.'],
])('%s → %s', (message, text) => {
  expect(authErrorText(new Error(message))).toBe(text);
});

it('names the page origin for an unauthorised domain, and takes a plain text too', () => {
  expect(authErrorText('auth/unauthorized-domain')).toContain(window.location.origin);
  expect(authErrorText(undefined)).toBe('An error occurred during authentication. Please try again.');
});
