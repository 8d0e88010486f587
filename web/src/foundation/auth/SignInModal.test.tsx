import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { InteractionProvider } from '../interaction';
import { createFakeAuthBackend, type FakeAuthBackend } from '../../testing/fakeAuthBackend';
import { createMemoryDeviceFiles } from '../../testing/memoryDeviceFiles';
import { ACCOUNTS_FILE, createDeviceAccounts } from '../device/deviceAccounts';
import { DEVICE_KEYS, listenWindowEvent, sendWindowEvent } from '../storage';
import type { AuthBackend } from './authBackend';
import { AuthProvider } from './AuthProvider';
import { SignInModal } from './SignInModal';

let host: FakeHost;
let backend: FakeAuthBackend;
let modes: string[];
let opened: string[];
let onTop: boolean[];

beforeEach(() => {
  modes = [];
  opened = [];
  onTop = [];
  host = installFakeHost({
    consume_pending_deep_links: () => [],
    update_interaction_zones: ({ mode }) => void modes.push(mode as string),
    open_external_url: ({ url }) => void opened.push(url as string),
  });
  host.window.setAlwaysOnTop = async (value) => void onTop.push(value);
  backend = createFakeAuthBackend();
  backend.addAccount('ada@example.com', 'correct horse', { uid: 'u-ada', displayName: 'Ada', photoURL: null });
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  host.uninstall();
  localStorage.clear();
  vi.unstubAllEnvs();
});

const modal = (props: { onClose?: () => void } = {}, withBackend: AuthBackend | null = backend, shown = true) => (
  <AuthProvider backend={withBackend}>
    <InteractionProvider>{shown && <SignInModal {...props} />}</InteractionProvider>
  </AuthProvider>
);

async function renderModal(props: { onClose?: () => void } = {}, withBackend: AuthBackend | null = backend) {
  const view = render(modal(props, withBackend));
  await act(async () => {});
  return view;
}

const alert = () => screen.queryByRole('alert')?.textContent ?? null;

describe('e-mail', () => {
  it('checks the fields before asking the service', async () => {
    const user = userEvent.setup();
    await renderModal();
    await user.click(screen.getByRole('button', { name: 'Continue with Email' }));
    expect(screen.getByRole('heading', { name: 'Welcome Back' })).toBeTruthy();

    await user.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(alert()).toBe('Please enter both email and password');

    await user.click(screen.getByRole('button', { name: "Don't have an account? Sign Up" }));
    expect(alert()).toBeNull();
    expect(screen.getByRole('heading', { name: 'Create Account' })).toBeTruthy();
    await user.type(screen.getByLabelText('Email address'), 'new@example.com');
    await user.type(screen.getByLabelText('Password'), 'secret1');
    await user.type(screen.getByLabelText('Full Name'), '   ');
    await user.click(screen.getByRole('button', { name: 'Sign Up' }));
    expect(alert()).toBe('Please enter your name');

    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(alert()).toBeNull();
    expect(screen.getByRole('heading', { name: 'Sign in to Pivra' })).toBeTruthy();
  });

  it('a wrong password keeps the e-mail view with its fields and says so', async () => {
    const user = userEvent.setup();
    const toasts: unknown[] = [];
    const stop = listenWindowEvent('pivra-toast', (detail) => toasts.push(detail));
    const view = await renderModal();
    await user.click(screen.getByRole('button', { name: 'Continue with Email' }));
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.type(screen.getByLabelText('Password'), 'wrong');
    await user.click(screen.getByRole('button', { name: 'Sign In' }));

    expect(alert()).toBe('Invalid email or password. Please try again.');
    expect(screen.getByRole('heading', { name: 'Welcome Back' })).toBeTruthy();
    expect((screen.getByLabelText('Email address') as HTMLInputElement).value).toBe('ada@example.com');
    expect(toasts).toEqual([]);

    await user.clear(screen.getByLabelText('Password'));
    await user.type(screen.getByLabelText('Password'), 'correct horse');
    await user.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(backend.current?.uid).toBe('u-ada');
    // The success message waits for the dialog to go, so that the new account's chain shows it.
    expect(toasts).toEqual([]);
    view.unmount();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(toasts).toEqual([{ title: 'Success', message: 'Successfully logged in!', type: 'info' }]);
    stop();
  });
});

describe('Google', () => {
  it('opens the hosted page in the browser with a fresh one-time state, and Cancel stops waiting', async () => {
    vi.stubEnv('VITE_FIREBASE_AUTH_DOMAIN', 'pivra-test.firebaseapp.com');
    const user = userEvent.setup();
    await renderModal();
    await user.click(screen.getByRole('button', { name: 'Continue with Google' }));

    expect(screen.getByText('Authenticating...')).toBeTruthy();
    expect(onTop).toEqual([false]);
    expect(opened).toHaveLength(1);
    const page = new URL(opened[0]);
    expect(page.origin + page.pathname).toBe('https://pivra-test.firebaseapp.com/auth.html');
    const pending = JSON.parse(localStorage.getItem(DEVICE_KEYS.pendingSignIn)!);
    expect(page.searchParams.get('state')).toBe(pending.state);
    expect(pending.state).toMatch(/^[\w-]{43}$/);

    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onTop).toEqual([false, true]);
    expect(screen.getByRole('button', { name: 'Continue with Google' })).toBeTruthy();

    // A second try replaces the state: only the newest page can sign in.
    await user.click(screen.getByRole('button', { name: 'Continue with Google' }));
    expect(new URL(opened[1]).searchParams.get('state')).not.toBe(pending.state);
  });

  it('shows what went wrong with the link and stops waiting', async () => {
    const user = userEvent.setup();
    await renderModal();
    await user.click(screen.getByRole('button', { name: 'Continue with Google' }));

    act(() => sendWindowEvent('pivra-auth-error', 'Received deep link but no id_token found.'));
    expect(alert()).toBe('Received deep link but no id_token found.');
    expect(screen.queryByText('Authenticating...')).toBeNull();

    act(() => sendWindowEvent('pivra-auth-error', ''));
    expect(alert()).toBe('Authentication failed.');
  });
});

describe('closing', () => {
  it('Escape, the close button and the backdrop close it; a click on the card does not', async () => {
    const closes: string[] = [];
    const stop = listenWindowEvent('pivra-close-login', () => closes.push('event'));
    const laterKeys: string[] = [];
    const view = await renderModal();
    window.addEventListener('keydown', (e) => laterKeys.push(e.key));

    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.click(screen.getByTestId('sign-in-backdrop'));
    expect(closes).toEqual(['event', 'event']);
    expect(laterKeys).toEqual([]);

    view.unmount();
    const onClose = vi.fn();
    await renderModal({ onClose });
    fireEvent.click(screen.getByRole('button', { name: 'Close sign-in' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(closes).toHaveLength(2);
    stop();
  });

  it('claims the whole overlay while shown and gives it back when it goes', async () => {
    const view = await renderModal();
    await waitFor(() => expect(modes).toEqual(['dashboard']));
    view.rerender(modal({}, backend, false));
    await waitFor(() => expect(modes).toEqual(['dashboard', 'floating']));
  });
});

it('without the cloud configuration it says that sign-in is unavailable', async () => {
  await renderModal({}, null);
  expect(alert()).toBe('Sign-in is unavailable: the cloud service is not configured.');
  expect((screen.getByRole('button', { name: 'Continue with Google' }) as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole('button', { name: 'Continue with Email' }) as HTMLButtonElement).disabled).toBe(true);
});

describe('with accounts on this device', () => {
  const fastAccounts = (files = createMemoryDeviceFiles()) => createDeviceAccounts(files, { iterations: 1_000 });

  it('says so once, offers e-mail only, and signs up and in with the usual texts', async () => {
    const user = userEvent.setup();
    const accounts = fastAccounts();
    await accounts.signUpWithEmail('ada@example.com', 'correct horse', 'Ada');
    await accounts.signOut();
    await renderModal({}, accounts);
    await waitFor(() => expect(screen.getAllByText('Accounts and copies stay on this device.')).toHaveLength(1));
    // Only this device is spoken of: nothing is synced to other devices without the cloud service.
    expect(screen.getByRole('dialog').textContent).not.toMatch(/sync|all your devices/i);
    expect((screen.getByRole('button', { name: 'Continue with Google' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Google sign-in needs the cloud service.')).toBeTruthy();
    expect(alert()).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Continue with Email' }));
    await user.click(screen.getByRole('button', { name: "Don't have an account? Sign Up" }));
    await user.type(screen.getByLabelText('Full Name'), 'Ada');
    await user.type(screen.getByLabelText('Email address'), 'ada@example.com');
    await user.type(screen.getByLabelText('Password'), 'short');
    await user.click(screen.getByRole('button', { name: 'Sign Up' }));
    await waitFor(() => expect(alert()).toBe('Password should be at least 6 characters.'));
    await user.type(screen.getByLabelText('Password'), 'er one');
    await user.click(screen.getByRole('button', { name: 'Sign Up' }));
    await waitFor(() => expect(alert()).toBe('An account with this email already exists.'));

    await user.click(screen.getByRole('button', { name: 'Already have an account? Sign In' }));
    await user.click(screen.getByRole('button', { name: 'Sign In' }));
    await waitFor(() => expect(alert()).toBe('Invalid email or password. Please try again.'));
    await user.clear(screen.getByLabelText('Password'));
    await user.type(screen.getByLabelText('Password'), 'correct horse');
    await user.click(screen.getByRole('button', { name: 'Sign In' }));
    await waitFor(() => expect(accounts.currentUser()?.email).toBe('ada@example.com'));
    accounts.close();
  });

  it('says when the accounts could not be read', async () => {
    const accounts = fastAccounts(createMemoryDeviceFiles({ [ACCOUNTS_FILE]: 'not json' }));
    await renderModal({}, accounts);
    await waitFor(() => expect(alert()).toMatch(/^Accounts could not be read\. The file was kept aside as accounts\.damaged-/));
    accounts.close();
  });
});
