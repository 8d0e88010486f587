import { ArrowLeft, LoaderCircle, Mail, Sparkles, X } from 'lucide-react';
import { motion } from 'motion/react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import type { ToastDetail } from '../storage';
import { getHostWindow, openExternalUrl } from '../../bridge';
import { useInteractionModeClaim } from '../interaction';
import { sendWindowEvent, useWindowEvent } from '../storage';
import { useEntrance } from '../ui/useEntrance';
import { cn } from '../utils';
import { authErrorShown, authErrorText, SIGN_IN_UNAVAILABLE, unshownAuthError } from './authErrors';
import { useAuth } from './AuthProvider';
import { beginBrowserSignIn, browserSignInUrl, hostedSignInPage } from './signInState';
import { LAYER } from '../layers';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function setAlwaysOnTop(value: boolean): Promise<void> {
  try {
    await getHostWindow().setAlwaysOnTop?.(value);
  } catch (error) {
    console.warn(value ? 'Could not restore alwaysOnTop:' : 'Could not disable alwaysOnTop:', error);
  }
}

function GoogleMark() {
  return (
    <svg viewBox="0 0 24 24" className="size-4" aria-hidden="true">
      <path fill="#4285F4" d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.77h3.57c2.08-1.92 3.27-4.74 3.27-8.1z" />
      <path fill="#34A853" d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84A11 11 0 0 0 12 23z" />
      <path fill="#FBBC05" d="M5.84 14.1A6.6 6.6 0 0 1 5.5 12c0-.73.13-1.44.34-2.1V7.06H2.18A11 11 0 0 0 1 12c0 1.77.43 3.45 1.18 4.94l3.66-2.84z" />
      <path fill="#EA4335" d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1A11 11 0 0 0 2.18 7.06l3.66 2.84C6.71 7.31 9.14 5.38 12 5.38z" />
    </svg>
  );
}

function Logo() {
  const [failed, setFailed] = useState(false);
  if (failed) {
    return (
      <div className="flex size-12 items-center justify-center rounded-xl bg-pv-accent/10 text-pv-accent">
        <Sparkles className="size-6" aria-hidden="true" />
      </div>
    );
  }
  return <img src="/app-icon.png" alt="" className="size-12 rounded-xl" onError={() => setFailed(true)} />;
}

export const DEVICE_MODE_LINE = 'Accounts and copies stay on this device.';
export const GOOGLE_NEEDS_CLOUD_LINE = 'Google sign-in needs the cloud service.';

const FIELD =
  'w-full rounded-lg border border-pv-border bg-pv-bg px-3 py-2 text-sm text-pv-text outline-none placeholder:text-pv-muted focus:border-pv-accent';
const AUTH_FAILED = 'Authentication failed.';

const PRIMARY =
  'flex w-full items-center justify-center gap-2 rounded-lg px-4 py-2.5 text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50';

/**
 * The sign-in dialog: Google through the hosted page in the user's browser (the result comes
 * back by a "pivra://auth" link), or e-mail and password, with account creation.
 */
export function SignInModal({ onClose }: { onClose?: () => void }) {
  const { signInWithEmail, signUpWithEmail, isConfigured, onThisDevice, accountsProblem } = useAuth();
  // A failure announced before this dialog was there is shown first.
  const [error, setError] = useState<string | null>(() => {
    const waiting = unshownAuthError();
    if (waiting !== null) return waiting || AUTH_FAILED;
    return accountsProblem ?? (isConfigured ? null : SIGN_IN_UNAVAILABLE);
  });
  useEffect(() => authErrorShown(), []);
  // Known only once the accounts have been read, which may be after the dialog first shows.
  useEffect(() => {
    if (accountsProblem) setError(accountsProblem);
  }, [accountsProblem]);
  const [emailView, setEmailView] = useState(false);
  const [isSignUp, setIsSignUp] = useState(false);
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [authenticating, setAuthenticating] = useState(false);
  const entrance = useEntrance({ opacity: 0, scale: 0.95, y: 10 });

  const close = () => {
    if (onClose) onClose();
    else sendWindowEvent('pivra-close-login');
  };

  // While it is shown the whole overlay takes the mouse.
  useInteractionModeClaim('dashboard');

  // A sign-in replaces the whole per-account chain, notifications included, and this dialog with
  // it. A success message sent while the old chain is still on screen would be shown by the
  // notifications that are about to be discarded, so it waits until this dialog has gone and the
  // new account's chain is listening.
  const mounted = useRef(true);
  const successToast = useRef<ToastDetail | null>(null);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const toast = successToast.current;
      successToast.current = null;
      if (toast) setTimeout(() => sendWindowEvent('pivra-toast', toast), 0);
    };
  }, []);
  const announceSuccess = (toast: ToastDetail) => {
    if (mounted.current) successToast.current = toast;
    else sendWindowEvent('pivra-toast', toast);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      if (onClose) onClose();
      else sendWindowEvent('pivra-close-login');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  useWindowEvent('pivra-auth-error', (detail) => {
    authErrorShown();
    setError(detail || AUTH_FAILED);
    setAuthenticating(false);
  });

  const continueWithGoogle = async () => {
    setError(null);
    setAuthenticating(true);
    await setAlwaysOnTop(false);
    try {
      const state = beginBrowserSignIn();
      await openExternalUrl(browserSignInUrl(hostedSignInPage(), state));
    } catch (failure) {
      console.error('Failed to open browser:', messageOf(failure));
      setError(`Failed to open the external browser: ${messageOf(failure)}`);
      setAuthenticating(false);
      await setAlwaysOnTop(true);
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!email.trim() || !password) {
      setError('Please enter both email and password');
      return;
    }
    if (isSignUp && !fullName.trim()) {
      setError('Please enter your name');
      return;
    }
    setError(null);
    setAuthenticating(true);
    try {
      if (isSignUp) await signUpWithEmail(email.trim(), password, fullName.trim());
      else await signInWithEmail(email.trim(), password);
      announceSuccess({ title: 'Success', message: 'Successfully logged in!', type: 'info' });
    } catch (failure) {
      setError(authErrorText(failure));
      setAuthenticating(false);
    }
  };

  const cancel = () => {
    setAuthenticating(false);
    void setAlwaysOnTop(true);
  };

  return (
    <div
      data-testid="sign-in-backdrop"
      className="interaction-zone pointer-events-auto fixed inset-0 flex items-center justify-center bg-black/40 p-4 backdrop-blur-sm"
      style={{ zIndex: LAYER.dialogs }}
      data-interaction-zone="true"
      onClick={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-labelledby="sign-in-title"
        className="relative w-full max-w-md rounded-2xl border border-pv-border bg-pv-panel p-8 text-pv-text shadow-2xl"
        initial={entrance}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ type: 'spring', damping: 25, stiffness: 300 }}
      >
        <button
          type="button"
          aria-label="Close sign-in"
          className="absolute top-3 right-3 flex size-8 items-center justify-center rounded-full text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10"
          // The card can be dragged by its empty parts; the close button must not start a drag.
          onMouseDown={(event) => event.stopPropagation()}
          onPointerDown={(event) => event.stopPropagation()}
          onClick={close}
        >
          <X className="size-4" aria-hidden="true" />
        </button>

        {authenticating ? (
          <div className="flex flex-col items-center gap-4 py-8" aria-live="polite">
            <LoaderCircle className="size-8 animate-spin text-pv-accent" aria-hidden="true" />
            <p className="text-sm text-pv-muted">Authenticating...</p>
            <button
              type="button"
              className="rounded-lg px-4 py-2 text-sm font-medium text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/5"
              onClick={cancel}
            >
              Cancel
            </button>
          </div>
        ) : emailView ? (
          <form className="flex flex-col gap-4" onSubmit={submit} noValidate>
            <button
              type="button"
              aria-label="Back"
              className="flex size-8 items-center justify-center rounded-full text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10"
              onClick={() => {
                setEmailView(false);
                setError(null);
              }}
            >
              <ArrowLeft className="size-4" aria-hidden="true" />
            </button>
            <div>
              <h2 id="sign-in-title" className="text-xl font-semibold">
                {isSignUp ? 'Create Account' : 'Welcome Back'}
              </h2>
              <p className="mt-1 text-sm text-pv-muted">Enter your details to continue.</p>
            </div>
            <ErrorBox error={error} />
            {isSignUp && (
              <input
                className={FIELD}
                type="text"
                placeholder="Full Name"
                aria-label="Full Name"
                autoComplete="name"
                value={fullName}
                onChange={(event) => setFullName(event.target.value)}
              />
            )}
            <input
              className={FIELD}
              type="email"
              placeholder="Email address"
              aria-label="Email address"
              autoComplete="email"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
            <input
              className={FIELD}
              type="password"
              placeholder="Password"
              aria-label="Password"
              autoComplete={isSignUp ? 'new-password' : 'current-password'}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
            <button type="submit" className={cn(PRIMARY, 'bg-pv-accent text-pv-on-accent hover:bg-pv-accent/90')}>
              {isSignUp ? 'Sign Up' : 'Sign In'}
            </button>
            <button
              type="button"
              className="text-sm text-pv-muted hover:text-pv-text"
              onClick={() => {
                setIsSignUp(!isSignUp);
                setError(null);
              }}
            >
              {isSignUp ? 'Already have an account? Sign In' : "Don't have an account? Sign Up"}
            </button>
          </form>
        ) : (
          <div className="flex flex-col items-center gap-4 text-center">
            <div className="flex items-center gap-2">
              <Logo />
              <span className="text-lg font-semibold">Pivra</span>
            </div>
            <div>
              <h2 id="sign-in-title" className="text-xl font-semibold">
                Sign in to Pivra
              </h2>
              {/* Without the cloud service nothing is synced anywhere: only this device is spoken of. */}
              <p className="mt-1 text-sm text-pv-muted">
                {onThisDevice ? DEVICE_MODE_LINE : 'Sign in to sync your notes, tasks, and settings across all your devices.'}
              </p>
            </div>
            <ErrorBox error={error} />
            <button
              type="button"
              disabled={!isConfigured || onThisDevice}
              className={cn(PRIMARY, 'border border-pv-border bg-pv-bg text-pv-text hover:bg-black/5 dark:hover:bg-white/5')}
              onClick={() => void continueWithGoogle()}
            >
              <GoogleMark />
              Continue with Google
            </button>
            {onThisDevice && <p className="-mt-2 text-xs text-pv-muted">{GOOGLE_NEEDS_CLOUD_LINE}</p>}
            <button
              type="button"
              disabled={!isConfigured}
              className={cn(PRIMARY, 'bg-pv-accent text-pv-on-accent hover:bg-pv-accent/90')}
              onClick={() => {
                setEmailView(true);
                setError(null);
              }}
            >
              <Mail className="size-4" aria-hidden="true" />
              Continue with Email
            </button>
            <p className="text-xs text-pv-muted">
              By continuing, you agree to our Terms of Service and Privacy Policy.
            </p>
          </div>
        )}
      </motion.div>
    </div>
  );
}

function ErrorBox({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <p
      role="alert"
      className="w-full rounded-lg border border-[rgb(239_68_68/0.3)] bg-[rgb(239_68_68/0.1)] px-3 py-2 text-left text-sm text-[rgb(239_68_68)]"
    >
      {error}
    </p>
  );
}
