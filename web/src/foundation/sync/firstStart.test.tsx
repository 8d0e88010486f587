import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { FakeAudioContext } from '../../testing/fakeAudioContext';
import { setIdentitySource } from '../identity';
import { UserScopedProviders } from '../providers/UserScopedProviders';
import { setCloudStore } from './cloudStore';
import { createMemoryCloudStore, type MemoryCloudStore } from '../../testing/memoryCloudStore';
import { reloadPage } from './pageReload';

// An account's first start on a new device, with the whole chain of stores writing its defaults.

vi.mock('./pageReload', () => ({ reloadPage: vi.fn() }));

let host: FakeHost;
let store: MemoryCloudStore;
beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  vi.useFakeTimers();
  host = installFakeHost();
  vi.stubGlobal('AudioContext', FakeAudioContext);
  store = createMemoryCloudStore();
  setCloudStore(store);
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  host.uninstall();
  setCloudStore(undefined);
  setIdentitySource(null);
  localStorage.clear();
  vi.useRealTimers();
});

const start = async (uid: string) => {
  setIdentitySource(() => ({ uid, getIdToken: async () => 'token' }));
  render(<UserScopedProviders uid={uid}>{null}</UserScopedProviders>);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(800);
  });
};

it('keeps the settings the account has in the cloud and brings them to the new device', async () => {
  const backup = {
    fontSize_u1: 'text-xl',
    dashboardShortcut_u1: 'Alt+J',
    'pivra-theme_u1': 'dark',
    'pivra-onboarding-status_u1': 'complete',
  };
  store.documents.set('users/u1/sync/settings', { payload: backup, updatedAt: 1 });

  await start('u1');

  expect(store.documents.get('users/u1/sync/settings')?.payload).toEqual(backup);
  for (const [key, value] of Object.entries(backup)) expect(localStorage.getItem(key)).toBe(value);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(1_500);
  });
  expect(reloadPage).toHaveBeenCalledTimes(1);
});

it('makes a first device\'s defaults the account\'s cloud copy', async () => {
  await start('u2');
  expect(store.documents.get('users/u2/sync/settings')?.payload).toMatchObject({
    fontSize_u2: 'text-base',
    dashboardShortcut_u2: 'Alt+H',
  });
  expect(localStorage.getItem('pivra-cloud-settings-linked_u2')).toBe('true');
  expect(reloadPage).not.toHaveBeenCalled();
});
