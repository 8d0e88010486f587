// Account and sign-in: the signed-in user, the sign-in gate and dialog, and the deep-link helpers.
export { AuthGate } from './AuthGate';
export { AuthProvider, useAuth, type AuthContextValue, type AuthUser } from './AuthProvider';
export { extractIdToken, listenDeepLinks, refocusMainWindow } from './deepLinks';
export { SignInModal } from './SignInModal';
export { useSignedOutWake } from './useSignedOutWake';
