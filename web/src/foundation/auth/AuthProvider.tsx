import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getHostWindow, invokeCommand, isInsideHost } from '../../bridge';
import { configuredAuthBackend } from '../cloudMode';
import type { AuthBackend, BackendUser } from './authBackend';
import { announceAuthError } from './authErrors';
import {
  DEEP_LINK_SCHEME,
  deepLinkHost,
  deepLinkKey,
  extractIdToken,
  extractSignInState,
  listenDeepLinks,
  listenSecondInstanceLinks,
  refocusMainWindow,
  SIGN_IN_LINK_HOST,
} from './deepLinks';
import { takeBrowserSignIn } from './signInState';

/** The signed-in account, with the program's fall-backs for what the account lacks. */
export interface AuthUser {
  uid: string;
  displayName: string;
  email: string;
  photoURL: string;
}

export interface AuthContextValue {
  user: AuthUser | null;
  /** From start until the first sign-in state is known, and while a redirect sign-in or a sign-out runs. */
  loading: boolean;
  signInWithGoogle(): Promise<void>;
  signInWithEmail(email: string, password: string): Promise<void>;
  signUpWithEmail(email: string, password: string, displayName: string): Promise<void>;
  signOut(): Promise<void>;
  /** Whether a sign-in service exists, so that anyone can sign in at all. */
  isConfigured: boolean;
  /** Accounts and their copies are kept on this machine, without the cloud service. */
  onThisDevice: boolean;
  /** Why the accounts could not be read; null when they could. */
  accountsProblem: string | null;
}

export const DEFAULT_DISPLAY_NAME = 'Pivra User';
export const DEFAULT_AVATAR_URL =
  import.meta.env.VITE_DEFAULT_AVATAR_URL || 'https://api.dicebear.com/7.x/avataaars/svg?seed=PivraApp';

export const AUTH_TEXTS = {
  notConfigured: 'Firebase is not configured.',
  googleNotConfigured:
    'The cloud service is not configured: supply its web configuration (the VITE_FIREBASE_* build settings) to sign in with Google.',
  noIdToken: 'Received deep link but no id_token found.',
  linkRejected: 'This sign-in link was not requested here, or it has expired. Please sign in again.',
} as const;

export function toAuthUser(user: BackendUser): AuthUser {
  return {
    uid: user.uid,
    displayName: user.displayName || DEFAULT_DISPLAY_NAME,
    email: user.email || '',
    photoURL: user.photoURL || DEFAULT_AVATAR_URL,
  };
}

// Messages only: an error object of the sign-in service can carry the account's details.
function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const AuthContext = createContext<AuthContextValue | null>(null);

/**
 * The one signed-in account of the page. Also the receiver of the sign-in links that come back
 * from the browser: through the deep-link service, a second start's arguments, and the queue of
 * links that started the program before the page existed.
 */
export function AuthProvider({ children, backend = configuredAuthBackend }: { children: ReactNode; backend?: AuthBackend | null }) {
  const [user, setUser] = useState<AuthUser | null>(null);
  const [loading, setLoading] = useState(backend !== null);
  const [accountsProblem, setAccountsProblem] = useState<string | null>(null);
  // Links already handled in this page: the same link can arrive by more than one way, and its
  // state is good for one sign-in only.
  const handledLinks = useRef(new Set<string>());

  const handleDeepLink = useCallback(
    async (url: unknown) => {
      if (!backend || typeof url !== 'string' || !url.startsWith(DEEP_LINK_SCHEME)) return;
      const key = deepLinkKey(url);
      if (handledLinks.current.has(key)) return;
      handledLinks.current.add(key);
      try {
        await refocusMainWindow();
        const idToken = extractIdToken(url);
        if (!idToken) {
          announceAuthError(AUTH_TEXTS.noIdToken);
          return;
        }
        const check =
          deepLinkHost(url) === SIGN_IN_LINK_HOST ? takeBrowserSignIn(extractSignInState(url)) : 'not-a-sign-in-link';
        if (check !== 'accepted') {
          console.warn(`[auth] Refused a sign-in link (${check}).`);
          announceAuthError(AUTH_TEXTS.linkRejected);
          return;
        }
        try {
          await backend.signInWithGoogleIdToken(idToken);
        } catch (error) {
          console.error('Deep link auth failed:', messageOf(error));
          announceAuthError(messageOf(error));
        }
      } catch (error) {
        console.error('Failed to parse deep link:', messageOf(error));
      }
    },
    [backend],
  );

  useEffect(() => {
    if (!backend) return;
    let live = true;
    const stops: Array<() => void> = [];

    backend.redirectResult().then(
      (redirected) => {
        if (live && redirected) setUser(toAuthUser(redirected));
      },
      (error) => console.error('Error getting redirect result:', messageOf(error)),
    );

    const handleAll = (urls: string[]) => urls.forEach((url) => void handleDeepLink(url));
    void (async () => {
      if (!isInsideHost()) {
        console.warn('Deep link plugin not initialized or supported in this environment');
        return;
      }
      for (const listen of [listenDeepLinks, listenSecondInstanceLinks]) {
        const stop = await listen(handleAll);
        if (!live) {
          stop();
          return;
        }
        stops.push(stop);
      }
      // A link that started the program arrived before this page listened: the host keeps it
      // until it is asked for, once the listeners are in place.
      try {
        const queued = await invokeCommand<unknown>('consume_pending_deep_links');
        if (Array.isArray(queued)) handleAll(queued.filter((url): url is string => typeof url === 'string'));
      } catch {
        // invokeCommand has logged it; a start without a queue has nothing waiting.
      }
    })();

    const stopState = backend.onStateChanged((next) => {
      setUser(next ? toAuthUser(next) : null);
      setAccountsProblem(backend.problem?.() ?? null);
      setLoading(false);
    });

    return () => {
      live = false;
      stopState();
      for (const stop of stops) stop();
    };
  }, [backend, handleDeepLink]);

  const signInWithGoogle = useCallback(async () => {
    if (!backend) throw new Error(AUTH_TEXTS.googleNotConfigured);
    setLoading(true);
    try {
      await getHostWindow().setAlwaysOnTop?.(false);
    } catch (error) {
      console.warn('Could not disable alwaysOnTop:', error);
    }
    try {
      await backend.startGoogleRedirect();
    } catch (error) {
      console.error('Error signing in with Google:', messageOf(error));
      // Nothing is under way, so nothing will end the wait.
      setLoading(false);
      throw error;
    }
  }, [backend]);

  const signInWithEmail = useCallback(
    async (email: string, password: string) => {
      if (!backend) throw new Error(AUTH_TEXTS.notConfigured);
      try {
        await backend.signInWithEmail(email, password);
      } catch (error) {
        console.error('Error signing in with Email:', messageOf(error));
        throw error;
      }
    },
    [backend],
  );

  const signUpWithEmail = useCallback(
    async (email: string, password: string, displayName: string) => {
      if (!backend) throw new Error(AUTH_TEXTS.notConfigured);
      try {
        const created = await backend.signUpWithEmail(email, password, displayName);
        // The service's own notice may have come before the name was stored.
        setUser(toAuthUser({ ...created, displayName }));
      } catch (error) {
        console.error('Error signing up with Email:', messageOf(error));
        throw error;
      }
    },
    [backend],
  );

  const signOut = useCallback(async () => {
    if (!backend) return;
    setLoading(true);
    try {
      await backend.signOut();
      sessionStorage.clear();
    } catch (error) {
      console.error('Error signing out:', messageOf(error));
      throw error;
    } finally {
      setLoading(false);
    }
  }, [backend]);

  const value = useMemo<AuthContextValue>(
    () => ({
      user,
      loading,
      signInWithGoogle,
      signInWithEmail,
      signUpWithEmail,
      signOut,
      isConfigured: backend !== null,
      onThisDevice: backend?.onThisDevice === true,
      accountsProblem,
    }),
    [user, loading, signInWithGoogle, signInWithEmail, signUpWithEmail, signOut, backend, accountsProblem],
  );

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const context = useContext(AuthContext);
  if (!context) throw new Error('useAuth must be used within an AuthProvider');
  return context;
}
