import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { FakeAudioContext } from '../../testing/fakeAudioContext';
import { ToastStack } from '../notifications/ToastStack';
import { useSettings } from '../settings/SettingsProvider';
import { useSpaces } from '../spaces/SpaceProvider';
import { sendWindowEvent } from '../storage';
import { useTheme } from '../theme/ThemeProvider';
import { UserScopedProviders } from './UserScopedProviders';

vi.mock('../sync/cloudSync', () => ({ pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })), subscribeSyncDoc: vi.fn(() => () => {}) }));

let hooks: { settings: ReturnType<typeof useSettings>; spaces: ReturnType<typeof useSpaces>; theme: ReturnType<typeof useTheme> };
function Probe() {
  hooks = { settings: useSettings(), spaces: useSpaces(), theme: useTheme() };
  return <ToastStack />;
}

const chainFor = (uid: string | null) => (
  <UserScopedProviders uid={uid}>
    <Probe />
  </UserScopedProviders>
);

const keysEndingIn = (suffix: string) => Object.keys(localStorage).filter((key) => key.endsWith(suffix));

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  vi.stubGlobal('AudioContext', FakeAudioContext);
});
afterEach(() => {
  host.uninstall();
  localStorage.clear();
});

it('each account reads its own keys, and never gets or copies another account\'s values', async () => {
  const view = render(chainFor(null));
  await act(async () => {});
  act(() => {
    hooks.settings.setFontSize('text-xl');
    hooks.settings.setDashboardShortcut('Alt+J');
    hooks.theme.setTheme('dark');
    hooks.spaces.addSpace({ name: 'Anonymous only', icon: '🚀', color: 'blue-500', isDefault: false });
  });
  const anonymousBefore = Object.fromEntries(keysEndingIn('_anonymous').map((key) => [key, localStorage.getItem(key)]));

  // Signing in as u1, who has values of their own.
  localStorage.setItem('fontSize_u1', 'text-sm');
  view.rerender(chainFor('u1'));
  await act(async () => {});
  expect(hooks.settings.fontSize).toBe('text-sm');
  expect(hooks.settings.dashboardShortcut).toBe('Alt+H');
  expect(hooks.theme.theme).toBe('system');
  expect(hooks.spaces.spaces.map((s) => s.name)).toEqual(['Work', 'Personal']);
  act(() => hooks.settings.setVoiceInputDevice('USB Mic (u1)'));

  // Then u2.
  view.rerender(chainFor('u2'));
  await act(async () => {});
  expect(hooks.settings.voiceInputDevice).toBe('default');
  const u2Values = keysEndingIn('_u2').map((key) => localStorage.getItem(key));
  expect(u2Values).not.toContain('USB Mic (u1)');
  expect(u2Values).not.toContain('text-sm');

  // Signed out again: the anonymous values, untouched by either account.
  view.rerender(chainFor(null));
  await act(async () => {});
  expect(hooks.settings.fontSize).toBe('text-xl');
  expect(hooks.settings.dashboardShortcut).toBe('Alt+J');
  expect(hooks.theme.theme).toBe('dark');
  expect(Object.fromEntries(keysEndingIn('_anonymous').map((key) => [key, localStorage.getItem(key)]))).toEqual(anonymousBefore);
  expect(localStorage.getItem('voiceInputDevice_u1')).toBe('USB Mic (u1)');
});

it('the toasts on screen go with the account that raised them', async () => {
  const view = render(chainFor('u1'));
  act(() => sendWindowEvent('pivra-toast', 'for u1'));
  expect(screen.getByRole('status').textContent).toBe('for u1');
  view.rerender(chainFor('u2'));
  await act(async () => {});
  expect(screen.queryByRole('status')).toBeNull();
});
