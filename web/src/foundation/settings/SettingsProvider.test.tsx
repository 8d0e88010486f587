import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { pushSyncDoc } from '../sync/cloudSync';
import { sendWindowEvent } from '../storage';
import { UserScopeProvider } from '../userScope';
import { SettingsProvider, useSettings, type SettingsContextValue } from './SettingsProvider';

vi.mock('../sync/cloudSync', () => ({ pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })), subscribeSyncDoc: vi.fn(() => () => {}) }));
const push = vi.mocked(pushSyncDoc);

let current: SettingsContextValue;
function Probe() {
  current = useSettings();
  return null;
}

function renderSettings(uid: string | null) {
  return render(
    <UserScopeProvider uid={uid}>
      <SettingsProvider>
        <Probe />
      </SettingsProvider>
    </UserScopeProvider>,
  );
}

/** Lets the autostart sync's awaited steps finish. */
const settle = () => act(async () => {});

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost();
  push.mockClear();
});
afterEach(() => {
  host.uninstall();
  localStorage.clear();
  vi.useRealTimers();
});

it('useSettings outside its provider fails with the fixed message', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useSettings must be used within a SettingsProvider');
});

describe('a new account', () => {
  it('stores every default, turns start at log-in on and marks it done', async () => {
    renderSettings('u1');
    await settle();
    expect({ ...localStorage }).toEqual({
      defaultNoteColor_u1: 'bg-white',
      fontSize_u1: 'text-base',
      defaultNoteSize_u1: '{"width":400,"height":300}',
      defaultNoteOpacity_u1: '1',
      followWindow_u1: 'true',
      startOnBoot_u1: 'true',
      newNoteShortcut_u1: 'CommandOrControl+Space',
      smartCaptureShortcut_u1: 'CommandOrControl+LButton',
      dashboardShortcut_u1: 'Alt+H',
      workDays_u1: '[1,2,3,4,5]',
      workStartTime_u1: '09:00',
      workEndTime_u1: '17:00',
      voiceEnabled_u1: 'true',
      voiceShortcut_u1: 'Alt+V',
      voiceInputDevice_u1: 'default',
      showGuideOrb_u1: 'true',
      lookupShortcut_u1: 'Alt+Q',
      gestureTabSwitching_u1: 'true',
      gestureSensitivity_u1: '80',
      notificationSound_u1: 'Zen Echo',
      dashboardExpanded_u1: 'false',
      'pivra-autostart-initialized_u1': 'true',
    });
    await expect(host.host.autostart.isEnabled()).resolves.toBe(true);
    expect(current.startOnBoot).toBe(true);
  });

  it('turns start at log-in on even when another account on the machine turned it off', async () => {
    localStorage.setItem('pivra-autostart-initialized_u1', 'true');
    localStorage.setItem('startOnBoot_u1', 'false');
    const first = renderSettings('u1');
    await settle();
    await expect(host.host.autostart.isEnabled()).resolves.toBe(false);
    first.unmount();

    renderSettings('u2');
    await settle();
    await expect(host.host.autostart.isEnabled()).resolves.toBe(true);
  });
});

describe('reading stored values', () => {
  it.each([
    ['dashboardShortcut', 'H', 'Alt+H', 'Alt+H'],
    ['lookupShortcut', 'ctrl+shift+k', 'CommandOrControl+Shift+K', 'CommandOrControl+Shift+K'],
    ['smartCaptureShortcut', 'RButton', 'CommandOrControl+LButton', 'CommandOrControl+LButton'],
    ['defaultNoteSize', '{"width":', { width: 400, height: 300 }, '{"width":400,"height":300}'],
    ['defaultNoteSize', '{"width":500,"height":350}', { width: 500, height: 350 }, '{"width":500,"height":350}'],
    ['defaultNoteOpacity', '0.85', 0.85, '0.85'],
    ['defaultNoteOpacity', 'half', 1, '1'],
    ['followWindow', 'false', false, 'false'],
    ['voiceEnabled', '"yes"', true, 'true'],
    ['gestureSensitivity', '65', 65, '65'],
    ['fontSize', '', 'text-base', 'text-base'],
    ['notificationSound', 'None', 'None', 'None'],
  ] as const)('%s stored as %j reads as %j and is written back as %j', async (key, stored, read, written) => {
    localStorage.setItem(`${key}_u1`, stored);
    renderSettings('u1');
    await settle();
    expect(current[key]).toEqual(read);
    expect(localStorage.getItem(`${key}_u1`)).toBe(written);
  });
});

describe('setters', () => {
  it('shortcut setters store the normalised value, or the default for a single key', async () => {
    renderSettings('u1');
    await settle();
    act(() => current.setLookupShortcut('K'));
    expect(localStorage.getItem('lookupShortcut_u1')).toBe('Alt+Q');
    act(() => current.setDashboardShortcut('ctrl + d'));
    expect(current.dashboardShortcut).toBe('CommandOrControl+D');
    expect(localStorage.getItem('dashboardShortcut_u1')).toBe('CommandOrControl+D');
  });

  it('do not overwrite a key another part wrote directly', async () => {
    renderSettings('u1');
    await settle();
    localStorage.setItem('notificationSound_u1', 'Glass Chime');
    act(() => current.setFontSize('text-lg'));
    expect(localStorage.getItem('fontSize_u1')).toBe('text-lg');
    expect(localStorage.getItem('notificationSound_u1')).toBe('Glass Chime');
  });

  it('turning start at log-in off stores "false", switches the service off, and again at the next start', async () => {
    const view = renderSettings('u1');
    await settle();
    await act(() => current.setStartOnBoot(false));
    expect(localStorage.getItem('startOnBoot_u1')).toBe('false');
    await expect(host.host.autostart.isEnabled()).resolves.toBe(false);
    view.unmount();

    await host.host.autostart.enable();
    renderSettings('u1');
    await settle();
    expect(current.startOnBoot).toBe(false);
    await expect(host.host.autostart.isEnabled()).resolves.toBe(false);
  });

  it('a refused start-at-log-in change keeps the choice, is logged and tells the user', async () => {
    renderSettings('u1');
    await settle();
    host.host.autostart.disable = () => Promise.reject(new Error('read-only folder'));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const toasts: unknown[] = [];
    const collect = (event: Event) => toasts.push((event as CustomEvent).detail);
    window.addEventListener('pivra-toast', collect);

    await act(() => current.setStartOnBoot(false));
    window.removeEventListener('pivra-toast', collect);

    expect(current.startOnBoot).toBe(false);
    expect(localStorage.getItem('startOnBoot_u1')).toBe('false');
    expect(error).toHaveBeenCalledWith('Failed to toggle autostart. This is normal in dev mode.', expect.any(Error));
    expect(toasts).toEqual([expect.objectContaining({ type: 'warning', title: 'Start at log-in' })]);
  });
});

describe('cloud copy', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('is pushed 750 ms after the start and once, 750 ms after the last of two changes 500 ms apart', async () => {
    localStorage.setItem('someOtherStore_u1', 'travels too');
    localStorage.setItem('fontSize_u2', 'not ours');
    renderSettings('u1');
    await settle();

    act(() => vi.advanceTimersByTime(749));
    expect(push).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(push).toHaveBeenCalledTimes(1);
    const [collection, payload] = push.mock.calls[0];
    expect(collection).toBe('settings');
    expect(payload).toMatchObject({ someOtherStore_u1: 'travels too', fontSize_u1: 'text-base' });
    expect(payload).not.toHaveProperty('fontSize_u2');

    push.mockClear();
    act(() => current.setFontSize('text-lg'));
    act(() => vi.advanceTimersByTime(500));
    act(() => current.setFollowWindow(false));
    act(() => vi.advanceTimersByTime(749));
    expect(push).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(push).toHaveBeenCalledTimes(1);
    expect(push.mock.calls[0][1]).toMatchObject({ fontSize_u1: 'text-lg', followWindow_u1: 'false' });
  });

  it('is pushed at once on "pivra-settings-changed"', async () => {
    renderSettings('u1');
    await settle();
    act(() => vi.advanceTimersByTime(750));
    push.mockClear();
    localStorage.setItem('pushNotifications_u1', 'false');
    act(() => sendWindowEvent('pivra-settings-changed'));
    expect(push).toHaveBeenCalledTimes(1);
    expect(push.mock.calls[0][1]).toMatchObject({ pushNotifications_u1: 'false' });
  });

  it('is never pushed while nobody is signed in', async () => {
    renderSettings(null);
    await settle();
    act(() => current.setFontSize('text-xl'));
    act(() => sendWindowEvent('pivra-settings-changed'));
    act(() => vi.advanceTimersByTime(5_000));
    expect(push).not.toHaveBeenCalled();
    expect(localStorage.getItem('fontSize_anonymous')).toBe('text-xl');
  });
});
