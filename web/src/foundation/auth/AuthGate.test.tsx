import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { deferred } from '../../testing/deferred';
import { createFakeAuthBackend, type FakeAuthBackend } from '../../testing/fakeAuthBackend';
import { FakeAudioContext } from '../../testing/fakeAudioContext';
import { SHORTCUT_EVENT } from '../globalShortcuts';
import { AppProviders } from '../providers/AppProviders';
import { useSettings } from '../settings/SettingsProvider';
import { sendWindowEvent } from '../storage';
import type { BackendUser } from './authBackend';
import { AuthGate } from './AuthGate';
import { AUTH_TEXTS, useAuth } from './AuthProvider';

vi.mock('../sync/cloudSync', () => ({ pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })), subscribeSyncDoc: vi.fn(() => () => {}) }));

let host: FakeHost;
let backend: FakeAuthBackend;
let modes: string[];
let registered: Set<string>;
let queuedLinks: string[];
let account: ReturnType<typeof useAuth>;
let settings: ReturnType<typeof useSettings>;

function Inside() {
  return <p>overlay of {useAuth().user?.uid}</p>;
}

function Probe() {
  account = useAuth();
  settings = useSettings();
  return null;
}

function renderGate() {
  return render(
    <AppProviders backend={backend}>
      <Probe />
      <AuthGate>
        <Inside />
      </AuthGate>
    </AppProviders>,
  );
}

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => {});
}

/** Waits until the host has been told `mode`. */
const sentMode = (mode: string) => waitFor(() => expect(modes.at(-1)).toBe(mode));
const commands = (name: string) => host.calls.filter((call) => call.cmd === name);
const dialogShown = () => screen.queryByRole('dialog') !== null;
const press = (init: KeyboardEventInit, target: Element = document.body) => act(() => void fireEvent.keyDown(target, init));

beforeEach(() => {
  modes = [];
  registered = new Set();
  queuedLinks = [];
  host = installFakeHost({
    consume_pending_deep_links: () => queuedLinks.splice(0),
    show_main_window: () => null,
    bring_pivra_to_top: () => null,
    update_interaction_zones: ({ mode }) => void modes.push(mode as string),
    'plugin:global-shortcut|is_registered': ({ shortcut }) => registered.has(shortcut as string),
    'plugin:global-shortcut|register': ({ shortcuts }) => void (shortcuts as string[]).forEach((s) => registered.add(s)),
    'plugin:global-shortcut|unregister': ({ shortcuts }) =>
      void (shortcuts as string[]).forEach((s) => registered.delete(s)),
  });
  backend = createFakeAuthBackend();
  backend.addAccount('ada@example.com', 'secret1', { uid: 'u-ada', displayName: 'Ada', photoURL: null });
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  host.uninstall();
  localStorage.clear();
  vi.useRealTimers();
});

describe('the reveal', () => {
  it('shows the window once the sign-in state is known and its view is in the page, and logs when', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    window.__PIVRA_BOOT_T0__ = performance.now();
    const answer = deferred<BackendUser | null>();
    backend.onStateChanged = (listener) => {
      void answer.promise.then(listener);
      return () => {};
    };
    renderGate();
    expect(screen.getByRole('progressbar')).toBeTruthy();
    await settle();
    // Not while the state is unknown: the window would show the loading screen.
    expect(commands('show_main_window')).toEqual([]);

    answer.resolve(null);
    await settle();
    expect(dialogShown()).toBe(true);
    expect(commands('show_main_window')).toHaveLength(1);
    expect(info).toHaveBeenCalledWith(expect.stringMatching(/^\[boot\] auth resolved, revealing UI at \d+ms$/));
    delete window.__PIVRA_BOOT_T0__;
  });

  it('runs again for the new account after a sign-in', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    renderGate();
    await settle();
    expect(commands('show_main_window')).toHaveLength(1);
    act(() => backend.announce({ uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null }));
    await settle();
    expect(commands('show_main_window')).toHaveLength(2);
  });
});

describe('signed out', () => {
  it('dismissing leaves an overlay that takes no input; "pivra-open-login" brings the dialog back', async () => {
    renderGate();
    await settle();
    expect(dialogShown()).toBe(true);

    press({ key: 'Escape' });
    await settle();
    expect(dialogShown()).toBe(false);
    await sentMode('ghost');

    act(() => sendWindowEvent('pivra-open-login'));
    await settle();
    expect(dialogShown()).toBe(true);
    await sentMode('dashboard');
  });

  it('the dashboard shortcut wakes it once per 600 ms; the voice shortcut only while dictation is on', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    localStorage.setItem('voiceEnabled_anonymous', 'false');
    renderGate();
    await settle();
    const dismiss = async () => {
      act(() => sendWindowEvent('pivra-close-login'));
      await settle();
    };

    await dismiss();
    press({ key: 'v', code: 'KeyV', altKey: true });
    await settle();
    expect(dialogShown()).toBe(false);

    press({ key: 'h', code: 'KeyH', altKey: true });
    await settle();
    expect(dialogShown()).toBe(true);
    expect(commands('bring_pivra_to_top')).toHaveLength(1);

    await dismiss();
    vi.advanceTimersByTime(599);
    press({ key: 'h', code: 'KeyH', altKey: true });
    await settle();
    expect(dialogShown()).toBe(false);

    vi.advanceTimersByTime(1);
    // Typing into a field is typing, not a shortcut.
    const field = document.body.appendChild(document.createElement('input'));
    press({ key: 'h', code: 'KeyH', altKey: true }, field);
    await settle();
    expect(dialogShown()).toBe(false);
    field.remove();

    press({ key: 'h', code: 'KeyH', altKey: true });
    await settle();
    expect(dialogShown()).toBe(true);
    expect(commands('bring_pivra_to_top')).toHaveLength(2);
  });

  it('holds the program\'s shortcuts system-wide and wakes on them and on the capture combination, until someone signs in', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    renderGate();
    await settle();
    expect([...registered].sort()).toEqual(['Alt+H', 'Alt+Q', 'Alt+V', 'CommandOrControl+Space']);

    act(() => settings.setVoiceEnabled(false));
    await settle();
    expect([...registered].sort()).toEqual(['Alt+H', 'Alt+Q', 'CommandOrControl+Space']);

    const wakesBy = async (send: () => void) => {
      act(() => sendWindowEvent('pivra-close-login'));
      await settle();
      vi.advanceTimersByTime(600);
      act(send);
      await settle();
      return dialogShown();
    };
    expect(await wakesBy(() => host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+Q', state: 'Released' }))).toBe(false);
    expect(await wakesBy(() => host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+Q', state: 'Pressed' }))).toBe(true);
    expect(await wakesBy(() => host.emit('magic_capture_triggered', { text: '', x: 1, y: 2 }))).toBe(true);

    await act(() => account.signInWithEmail('ada@example.com', 'secret1'));
    await settle();
    expect(screen.getByText('overlay of u-ada')).toBeTruthy();
    expect([...registered]).toEqual([]);
    expect(host.listenerCount('magic_capture_triggered')).toBe(0);
  });
});

it('a sign-in link refused at a cold start is shown by the dialog that comes after the loading screen, once', async () => {
  // A link that this program never asked for started it; the sign-in state is not known yet.
  queuedLinks = ['pivra://auth?id_token=some.id.token&state=never-asked'];
  const onStateChanged = backend.onStateChanged.bind(backend);
  let answerState!: () => void;
  backend.onStateChanged = (listener) => {
    let stop = () => {};
    answerState = () => void (stop = onStateChanged(listener));
    return () => stop();
  };
  renderGate();
  await settle();
  expect(screen.getByRole('progressbar')).toBeTruthy();
  expect(host.calls.some((call) => call.cmd === 'consume_pending_deep_links')).toBe(true);

  await act(async () => answerState());
  await settle();
  expect(screen.getByRole('alert').textContent).toBe(AUTH_TEXTS.linkRejected);

  press({ key: 'Escape' });
  act(() => sendWindowEvent('pivra-open-login'));
  await settle();
  expect(dialogShown()).toBe(true);
  expect(screen.queryByRole('alert')).toBeNull();
});

it('signing in keeps the dialog on screen; signing out brings it back even after it was dismissed', async () => {
  renderGate();
  await settle();
  let finish!: () => void;
  const signIn = backend.signInWithEmail.bind(backend);
  backend.signInWithEmail = (email, password) => new Promise<void>((resolve) => (finish = () => resolve(signIn(email, password))));

  fireEvent.click(screen.getByRole('button', { name: 'Continue with Email' }));
  fireEvent.change(screen.getByLabelText('Email address'), { target: { value: 'ada@example.com' } });
  fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'secret1' } });
  fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
  await settle();
  expect(screen.getByText('Authenticating...')).toBeTruthy();
  expect(screen.queryByRole('progressbar')).toBeNull();

  await act(async () => finish());
  await settle();
  expect(screen.getByText('overlay of u-ada')).toBeTruthy();

  await act(() => account.signOut());
  await settle();
  expect(dialogShown()).toBe(true);
  expect(screen.getByRole('heading', { name: 'Sign in to Pivra' })).toBeTruthy();
});
