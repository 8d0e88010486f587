import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { useRef, useState } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setIdentitySource } from '../foundation/identity';
import { AppProviders } from '../foundation/providers/AppProviders';
import { useSpaces } from '../foundation/spaces/SpaceProvider';
import { sendWindowEvent, type SyncStatus, type ToastDetail } from '../foundation/storage';
import { setCloudStore } from '../foundation/sync/cloudStore';
import { createMemoryCloudStore, type MemoryCloudStore } from '../testing/memoryCloudStore';
import { useTheme } from '../foundation/theme/ThemeProvider';
import type { NoteRecord } from '../foundation/types';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { FakeAudioContext } from '../testing/fakeAudioContext';
import { createFakeAuthBackend } from '../testing/fakeAuthBackend';
import { DashboardHeader } from './DashboardHeader';
import { useDashboardState, type DashboardState } from './useDashboardState';

const ADA = { uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };

let host: FakeHost;
let store: MemoryCloudStore;
let toasts: ToastDetail[];
let state: DashboardState;
let spaces: ReturnType<typeof useSpaces>;
let theme: ReturnType<typeof useTheme>;

const note = (id: string, spaceId?: string) => ({ id, spaceId, title: id }) as NoteRecord;

function Header({ rawNotes = [] }: { rawNotes?: NoteRecord[] }) {
  state = useDashboardState([]);
  spaces = useSpaces();
  theme = useTheme();
  const searchInputRef = useRef<HTMLInputElement>(null);
  const [isExpanded, setIsExpanded] = useState(false);
  return (
    <DashboardHeader
      {...state}
      notesCount={0}
      searchInputRef={searchInputRef}
      onClose={() => {}}
      isExpanded={isExpanded}
      setIsExpanded={setIsExpanded}
      notes={rawNotes}
    />
  );
}

async function renderHeader(rawNotes?: NoteRecord[]) {
  render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Header rawNotes={rawNotes} />
    </AppProviders>,
  );
  // The account chain is rebuilt once the account is known: wait for the signed-in pill, so the
  // events of a test reach the indicator that stays.
  await waitFor(() => expect(screen.getByRole('button', { name: 'Cloud sync' }).querySelector('.lucide-cloud-off')).toBeNull());
  // The pill shows once its render is committed; its listeners come with the effects after that,
  // which a loaded machine may not have run yet. Flushing React's pending work lets every effect run.
  await act(async () => {});
  return screen.getByRole('button', { name: 'Cloud sync' });
}

const sync = (detail: Partial<SyncStatus>) =>
  act(() => sendWindowEvent('pivra-sync-status', { collection: 'notes', status: 'error', message: '', ...detail }));
const hoverCard = (pill: HTMLElement) => {
  fireEvent.mouseEnter(pill.parentElement!);
  return screen.getByRole('tooltip').textContent;
};
const onToast = (event: Event) => toasts.push((event as CustomEvent<ToastDetail>).detail);

// Each test builds the whole provider chain, which takes a while on a busy machine.
vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5_000 });

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  host = installFakeHost();
  store = createMemoryCloudStore();
  setCloudStore(store);
  setIdentitySource(() => ({ uid: ADA.uid, getIdToken: async () => 'token' }));
  toasts = [];
  window.addEventListener('pivra-toast', onToast);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.stubGlobal('AudioContext', FakeAudioContext);
});
afterEach(() => {
  vi.useRealTimers();
  window.removeEventListener('pivra-toast', onToast);
  setCloudStore(undefined);
  setIdentitySource(null);
  host.uninstall();
  localStorage.clear();
});

describe('sync indicator', () => {
  it('raises one popup per 24 hours: a second failure 10 s later only writes the suppression line', async () => {
    await renderHeader();
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 5, 9) });
    const log = vi.mocked(console.log);

    sync({ error: 'Permission denied' });
    vi.advanceTimersByTime(10_000);
    sync({ error: 'Permission denied' });
    expect(toasts).toEqual([
      {
        title: 'Sync Failed',
        message: 'Permission denied. (Sync error alerts will be silenced for 24 hours to avoid spamming)',
        type: 'error',
      },
    ]);
    expect(log).toHaveBeenCalledWith(
      '[Firebase Sync] Suppressed sync failed notification (within 24 hours silence window)',
    );
    expect(localStorage.getItem('lastSyncErrorNotificationTime_u-ada')).toBe(String(Date.UTC(2026, 0, 5, 9)));

    vi.advanceTimersByTime(86_400_000);
    sync({ error: 'Permission denied' });
    expect(toasts).toHaveLength(2);
  });

  it('an error without a text reads "Unknown" on the card and names the collection in the popup', async () => {
    const pill = await renderHeader();
    sync({ message: 'Offline: Changes will sync when connection is restored' });
    expect(pill.textContent).toBe('Sync Error');
    expect(hoverCard(pill)).toBe('Sync error: UnknownClick to sync now');
    expect(toasts).toEqual([expect.objectContaining({ message: expect.stringMatching(/^Failed to sync notes\. \(/) })]);
  });

  it('"synced" with count and time shows "Synced" for 5 s, then the accent cloud and the last sync per collection', async () => {
    const pill = await renderHeader();
    expect(hoverCard(pill)).toBe('Ready to sync' + 'Click to sync now');
    vi.useFakeTimers();
    const at = Date.UTC(2026, 0, 5, 14, 30);
    sync({ status: 'synced', count: 3, timestamp: at });
    expect(pill.textContent).toBe('Synced');
    act(() => vi.advanceTimersByTime(4_999));
    expect(pill.getAttribute('data-status')).toBe('synced');
    act(() => vi.advanceTimersByTime(1));
    expect(pill.getAttribute('data-status')).toBe('idle');
    expect(pill.querySelector('[data-known="true"]')).toBeTruthy();
    expect(hoverCard(pill)).toContain(`Last syncs:• notes: ${new Date(at).toLocaleTimeString()}`);
  });

  it('a click uploads the notes of every space, whichever space is active', async () => {
    const pill = await renderHeader([note('w1', 'work'), note('p1', 'personal'), note('loose')]);
    act(() => spaces.setActiveSpaceId('work'));
    fireEvent.click(pill);
    await waitFor(() => expect(store.documents.get('users/u-ada/sync/notes')).toBeTruthy());
    const payload = store.documents.get('users/u-ada/sync/notes')!.payload as NoteRecord[];
    expect(payload.map((n) => n.id)).toEqual(['w1', 'p1', 'loose']);
  });
});

describe('header', () => {
  it('the date panel: "This week" tints the calendar and closes the panel; a custom start switches to "custom"', async () => {
    await renderHeader();
    const calendar = screen.getByTitle('Filter by Date');
    fireEvent.click(calendar);
    const panel = within(screen.getByRole('dialog', { name: 'Filter by Date' }));
    expect(panel.getByRole('button', { name: 'This week' }).className).toContain('capitalize');
    fireEvent.click(panel.getByRole('button', { name: 'This month' }));
    expect(state.dateFilter).toBe('month');
    expect(calendar.getAttribute('data-tinted')).toBe('true');
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Filter by Date' })).toBeNull());

    fireEvent.click(calendar);
    fireEvent.change(screen.getByLabelText('Start Date'), { target: { value: '2026-03-01' } });
    expect(state.dateFilter).toBe('custom');
    expect(state.customDateRange).toEqual({ start: '2026-03-01', end: '' });
    expect(screen.getByRole('dialog', { name: 'Filter by Date' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'All Time' }));
    expect(calendar.getAttribute('data-tinted')).toBe('false');
  });

  it('a new space is added trimmed with the rocket, the active space stays; a blank name adds nothing', async () => {
    await renderHeader();
    fireEvent.click(screen.getByRole('button', { name: 'Space' }));
    fireEvent.click(screen.getByRole('button', { name: /Create Space/ }));
    const field = screen.getByPlaceholderText('Space name...');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(spaces.spaces).toHaveLength(2);

    fireEvent.change(field, { target: { value: '  Side project ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(spaces.spaces.at(-1)).toMatchObject({ name: 'Side project', icon: '🚀', color: 'blue-500', isDefault: false });
    expect(spaces.activeSpaceId).toBeNull();
    expect(screen.getByRole('menuitemradio', { name: /Side project/ })).toBeTruthy();
  });

  it('the theme button cycles from "system" to "light"', async () => {
    await renderHeader();
    expect(theme.theme).toBe('system');
    fireEvent.click(screen.getByTitle('Toggle Theme'));
    expect(theme.theme).toBe('light');
  });
});
