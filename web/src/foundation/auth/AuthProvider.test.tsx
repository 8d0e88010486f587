import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeCommand, type FakeHost } from '../../testing/fakeHost';
import { createFakeAuthBackend, type FakeAuthBackend } from '../../testing/fakeAuthBackend';
import { listenWindowEvent } from '../storage';
import type { BackendUser } from './authBackend';
import { AuthProvider, DEFAULT_AVATAR_URL, useAuth, type AuthContextValue } from './AuthProvider';
import { beginBrowserSignIn, SIGN_IN_STATE_LIFETIME_MS } from './signInState';

const NO_TOKEN = 'Received deep link but no id_token found.';
const REJECTED = 'This sign-in link was not requested here, or it has expired. Please sign in again.';

const GOOGLE_USER: BackendUser = { uid: 'g-1', displayName: 'Grace', email: 'grace@example.com', photoURL: 'https://p/g.png' };

let host: FakeHost;
let backend: FakeAuthBackend;
let account: AuthContextValue;
let authErrors: string[];
let stopErrors: () => void;

function Probe() {
  account = useAuth();
  return null;
}

function setUp(commands: Record<string, FakeCommand> = {}) {
  host = installFakeHost({ consume_pending_deep_links: () => [], ...commands });
  backend = createFakeAuthBackend();
  backend.googleAccounts.set('good.id.token', GOOGLE_USER);
}

async function renderProvider(withBackend: FakeAuthBackend | null = backend) {
  const view = render(
    <AuthProvider backend={withBackend}>
      <Probe />
    </AuthProvider>,
  );
  await settle();
  return view;
}

/** Lets every pending promise of the page run. */
async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => {});
}

beforeEach(() => {
  authErrors = [];
  stopErrors = listenWindowEvent('pivra-auth-error', (detail) => authErrors.push(detail));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  stopErrors();
  host?.uninstall();
  localStorage.clear();
  sessionStorage.clear();
  vi.useRealTimers();
});

describe('a sign-in link', () => {
  const link = (template: string, state: string) => template.replace('STATE', state);

  it.each([
    { name: 'token in the query', template: 'pivra://auth?id_token=good.id.token&state=STATE', signedIn: true, error: null },
    { name: 'token and state in the fragment', template: 'pivra://auth#id_token=good.id.token&state=STATE', signedIn: true, error: null },
    { name: 'no token', template: 'pivra://auth?state=STATE', signedIn: false, error: NO_TOKEN },
    { name: 'a wrong state', template: 'pivra://auth?id_token=good.id.token&state=not-the-one', signedIn: false, error: REJECTED },
    { name: 'no state', template: 'pivra://auth?id_token=good.id.token', signedIn: false, error: REJECTED },
    { name: 'another host', template: 'pivra://settings?id_token=good.id.token&state=STATE', signedIn: false, error: REJECTED },
    {
      name: 'a token the service refuses',
      template: 'pivra://auth?id_token=forged&state=STATE',
      signedIn: false,
      error: 'Firebase: Error (auth/invalid-credential).',
    },
    { name: 'another scheme', template: 'https://example.com/auth?id_token=good.id.token&state=STATE', signedIn: false, error: null },
  ])('with $name', async ({ template, signedIn, error }) => {
    setUp();
    await renderProvider();
    const state = beginBrowserSignIn();

    act(() => host.emit('deep-link://new-url', [link(template, state)]));
    await settle();

    expect(account.user?.uid ?? null).toBe(signedIn ? 'g-1' : null);
    expect(authErrors).toEqual(error ? [error] : []);
  });

  it('is refused when no sign-in was started here, or when it has expired', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    setUp();
    await renderProvider();

    act(() => host.emit('deep-link://new-url', ['pivra://auth?id_token=good.id.token&state=guessed']));
    await settle();

    const state = beginBrowserSignIn();
    vi.setSystemTime(Date.now() + SIGN_IN_STATE_LIFETIME_MS + 1);
    act(() => host.emit('deep-link://new-url', [`pivra://auth?id_token=good.id.token&state=${state}`]));
    await settle();

    expect(backend.signedInWithTokens).toEqual([]);
    expect(authErrors).toEqual([REJECTED, REJECTED]);
    expect(account.user).toBeNull();
  });

  it('signs in once: its state is used up, and the same link again is ignored', async () => {
    setUp();
    await renderProvider();
    const state = beginBrowserSignIn();
    const first = `pivra://auth?id_token=good.id.token&state=${state}`;

    act(() => host.emit('deep-link://new-url', [first]));
    await settle();
    act(() => backend.announce(null));
    act(() => host.emit('single-instance', ['/opt/pivra/pivra', first]));
    act(() => host.emit('deep-link://new-url', [`pivra://auth?id_token=other.id.token&state=${state}`]));
    await settle();

    expect(backend.signedInWithTokens).toEqual(['good.id.token']);
    expect(authErrors).toEqual([REJECTED]);
  });

  it('in a second start\'s arguments signs in and brings the window forward', async () => {
    setUp();
    const steps: string[] = [];
    await renderProvider();
    host.window.setAlwaysOnTop = async (on) => void steps.push(`top:${on}`);
    host.window.show = async () => void steps.push('show');
    host.window.unminimize = async () => void steps.push('unminimize');
    host.window.setFocus = async () => void steps.push('focus');
    const state = beginBrowserSignIn();

    act(() => host.emit('single-instance', ['/opt/pivra/pivra', '--flag', `pivra://auth?id_token=good.id.token&state=${state}`]));
    await settle();

    expect(account.user?.uid).toBe('g-1');
    expect(steps).toEqual(['top:true', 'show', 'unminimize', 'focus']);
  });

  it('that started the program is taken from the host once the listeners are in place, and only once', async () => {
    const state = beginBrowserSignIn();
    const launchLink = `pivra://auth?id_token=good.id.token&state=${state}`;
    const listenersAtConsume: number[] = [];
    let queue = [launchLink];
    setUp({
      consume_pending_deep_links: () => {
        listenersAtConsume.push(host.listenerCount('deep-link://new-url'), host.listenerCount('single-instance'));
        const taken = queue;
        queue = [];
        return taken;
      },
    });

    await renderProvider();
    // The same link, announced again by the other ways.
    act(() => host.emit('deep-link://new-url', [launchLink]));
    act(() => host.emit('single-instance', ['/opt/pivra/pivra', launchLink]));
    await settle();

    expect(listenersAtConsume).toEqual([1, 1]);
    expect(host.calls.filter((c) => c.cmd === 'consume_pending_deep_links')).toHaveLength(1);
    expect(account.user?.uid).toBe('g-1');
    expect(backend.signedInWithTokens).toEqual(['good.id.token']);
    expect(authErrors).toEqual([]);
  });

  it('listeners end with the provider', async () => {
    setUp();
    const view = await renderProvider();
    expect([host.listenerCount('deep-link://new-url'), host.listenerCount('single-instance')]).toEqual([1, 1]);
    view.unmount();
    expect([host.listenerCount('deep-link://new-url'), host.listenerCount('single-instance')]).toEqual([0, 0]);
  });
});

describe('the account', () => {
  it('is unknown until the service answers, then follows its notices with the fall-backs', async () => {
    setUp();
    render(
      <AuthProvider backend={backend}>
        <Probe />
      </AuthProvider>,
    );
    expect(account.loading).toBe(true);
    await settle();
    expect([account.loading, account.user]).toEqual([false, null]);

    act(() => backend.announce({ uid: 'u-9', displayName: null, email: null, photoURL: null }));
    expect(account.user).toEqual({ uid: 'u-9', displayName: 'Pivra User', email: '', photoURL: DEFAULT_AVATAR_URL });
  });

  it('keeps the full name given at sign-up though the first notice comes without it', async () => {
    setUp();
    await renderProvider();
    await act(() => account.signUpWithEmail('ada@example.com', 'secret1', 'Ada Lovelace'));
    await settle();
    expect(account.user).toMatchObject({ displayName: 'Ada Lovelace', email: 'ada@example.com' });
  });

  it('signing out waits with the spinner flag, then clears the session storage', async () => {
    setUp();
    backend.current = GOOGLE_USER;
    await renderProvider();
    sessionStorage.setItem('left-over', '1');
    let release!: () => void;
    backend.signOut = () =>
      new Promise<void>((resolve) => {
        release = () => {
          backend.announce(null);
          resolve();
        };
      });

    let done!: Promise<void>;
    act(() => {
      done = account.signOut();
    });
    expect(account.loading).toBe(true);
    await act(async () => {
      release();
      await done;
    });
    expect([account.loading, account.user, sessionStorage.length]).toEqual([false, null, 0]);
  });

  it('without the cloud configuration: signed out at once, nothing listens, and sign-in says why', async () => {
    setUp();
    await renderProvider(null);

    expect([account.loading, account.user, account.isConfigured]).toEqual([false, null, false]);
    expect(host.listenerCount('deep-link://new-url')).toBe(0);
    expect(host.calls).toEqual([]);
    await expect(account.signInWithEmail('a@b.c', 'secret1')).rejects.toThrow('Firebase is not configured.');
    await expect(account.signUpWithEmail('a@b.c', 'secret1', 'A')).rejects.toThrow('Firebase is not configured.');
    await expect(account.signInWithGoogle()).rejects.toThrow(/not configured.*web configuration/);
    await expect(account.signOut()).resolves.toBeUndefined();
  });

  it('useAuth outside the provider says where it belongs', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAuth())).toThrow('useAuth must be used within an AuthProvider');
  });
});
