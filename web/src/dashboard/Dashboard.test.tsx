import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { StickyNote } from 'lucide-react';
import { useEffect, useState } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { AppProviders } from '../foundation/providers/AppProviders';
import { sendWindowEvent } from '../foundation/storage';
import { createFakeAuthBackend } from '../testing/fakeAuthBackend';
import { testNote } from '../testing/notes';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { useInteraction } from '../foundation/interaction';
import type { NoteRecord } from '../foundation/types';
import { identifyBinding } from './appIdentity';
import { Dashboard } from './Dashboard';
import type { DashboardViewTable, SettingsViewProps } from './dashboardViews';

vi.mock('../foundation/sync/cloudSync', () => ({ pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })), subscribeSyncDoc: vi.fn(() => () => {}) }));

const ADA = { uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };
const NOTE = testNote('n1', { title: 'First', createdAt: 1 });

let host: FakeHost;
let modes: string[];
let failRender: boolean;
let controls: { open(): void; close(): void } | undefined;

function SettingsView({ activeTab, onClose }: SettingsViewProps) {
  return (
    <section aria-label="Settings view">
      tab {activeTab}
      <button type="button" onClick={onClose}>
        Leave settings
      </button>
    </section>
  );
}

function NotesView() {
  if (failRender) throw new Error('the view broke');
  return <p>notes view</p>;
}

const VIEWS: DashboardViewTable = {
  tabs: [
    { id: 'notes', label: 'Notes', icon: StickyNote, render: () => <NotesView /> },
    { id: 'topics', label: 'Topics', icon: StickyNote, render: () => <p>topics view</p> },
    { id: 'zelvo', label: 'Zelvo', icon: StickyNote },
  ],
  settings: SettingsView,
};

/** Another view holding "floating" under a "ghost" standing mode, and the shell's open state. */
function Shell() {
  const { setInteractionMode, claimInteractionMode } = useInteraction();
  const [isOpen, setIsOpen] = useState(false);
  useEffect(() => {
    // Set after the dashboard's own effects, so its listeners are there once the test goes on.
    controls = { open: () => setIsOpen(true), close: () => setIsOpen(false) };
  }, []);
  useEffect(() => {
    setInteractionMode('ghost');
    return claimInteractionMode('floating');
  }, [setInteractionMode, claimInteractionMode]);
  return <Dashboard isOpen={isOpen} onClose={() => setIsOpen(false)} notes={[NOTE]} rawNotes={[NOTE]} views={VIEWS} />;
}

async function renderShell() {
  render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Shell />
    </AppProviders>,
  );
  await waitFor(() => expect(controls).toBeTruthy());
}

const open = async () => {
  act(() => controls!.open());
  return screen.findByTestId('dashboard-card');
};
const close = async () => {
  act(() => controls!.close());
  await waitFor(() => expect(screen.queryByTestId('dashboard-layer')).toBeNull());
};
const sentMode = (mode: string) => waitFor(() => expect(modes.at(-1)).toBe(mode));
const pressed = (label: string) => screen.getByRole('button', { name: label }).getAttribute('aria-pressed');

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
  modes = [];
  failRender = false;
  controls = undefined;
  host = installFakeHost({
    update_interaction_zones: ({ mode }) => void modes.push(mode as string),
  });
});
afterEach(() => {
  host.uninstall();
  localStorage.clear();
});

it('holds the whole overlay while open, and on closing gives back what another view still holds', async () => {
  await renderShell();
  await sentMode('floating');
  await open();
  await sentMode('dashboard');
  await close();
  await sentMode('floating');
});

it('switches views on the tab event while closed; an unknown view leaves the content empty with no button active', async () => {
  await renderShell();
  act(() => sendWindowEvent('pivra-change-tab', 'topics'));
  await open();
  expect(screen.getByText('topics view')).toBeTruthy();
  expect(pressed('Topics')).toBe('true');
  // A view without its component has no button.
  expect(screen.queryByRole('button', { name: 'Zelvo' })).toBeNull();

  act(() => sendWindowEvent('pivra-change-tab', 'calendar' as never));
  expect(screen.getByTestId('dashboard-content').textContent).toBe('');
  expect(pressed('Notes')).toBe('false');
  expect(pressed('Topics')).toBe('false');

  fireEvent.click(screen.getByRole('button', { name: 'Notes' }));
  expect(screen.getByText('notes view')).toBeTruthy();
});

it('the voice-settings event while closed opens the settings at the voice tab; they stay across a reopening, the sidebar comes back collapsed', async () => {
  await renderShell();
  act(() => sendWindowEvent('pivra-open-voice-settings'));
  await open();
  expect(screen.getByRole('region', { name: 'Settings view' }).textContent).toContain('tab voice');
  expect(pressed('Settings')).toBe('true');
  expect(screen.getByRole('heading', { name: 'Settings' })).toBeTruthy();

  const sidebar = () => within(screen.getByRole('navigation', { name: 'Dashboard' }));
  fireEvent.click(sidebar().getByRole('button', { name: 'Expand' }));
  expect(sidebar().getByRole('button', { name: 'Collapse' })).toBeTruthy();
  await close();
  await open();
  expect(screen.getByRole('region', { name: 'Settings view' })).toBeTruthy();
  expect(sidebar().getByRole('button', { name: 'Expand' })).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'Leave settings' }));
  expect(screen.queryByRole('region', { name: 'Settings view' })).toBeNull();
  expect(screen.getByRole('heading', { name: 'Dashboard' })).toBeTruthy();
});

it('a rendering error shows only while open: "Close" leaves no zone, the next opening shows it again, "Try Again" renders anew', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  await renderShell();
  failRender = true;
  act(() => controls!.open());
  expect(await screen.findByText('Dashboard Error')).toBeTruthy();
  expect(screen.getByText('the view broke')).toBeTruthy();
  expect(logged.mock.calls.some(([first]) => first === 'Dashboard caught an error:')).toBe(true);

  fireEvent.click(screen.getByRole('button', { name: 'Close' }));
  await waitFor(() => expect(document.querySelector('.interaction-zone')).toBeNull());
  await sentMode('floating');

  act(() => controls!.open());
  expect(await screen.findByText('Dashboard Error')).toBeTruthy();
  failRender = false;
  fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
  expect(await screen.findByText('notes view')).toBeTruthy();
});

it('shows the empty workspace without notes, and only the controls whose actions exist', async () => {
  const onNewNote = vi.fn();
  function Empty() {
    const [isOpen, setIsOpen] = useState(true);
    return <Dashboard isOpen={isOpen} onClose={() => setIsOpen(false)} onNewNote={onNewNote} views={VIEWS} />;
  }
  render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Empty />
    </AppProviders>,
  );
  expect(await screen.findByText('Your workspace is empty')).toBeTruthy();
  expect(screen.getByText('0 Active Notes')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: /Create First Note/ }));
  expect(onNewNote).toHaveBeenCalledTimes(1);
  await waitFor(() => expect(screen.queryByTestId('dashboard-layer')).toBeNull());
});

it('without the new-note action neither "Create First Note" nor the new-note button is drawn', async () => {
  render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Dashboard isOpen onClose={() => {}} views={VIEWS} />
    </AppProviders>,
  );
  expect(await screen.findByText('Your workspace is empty')).toBeTruthy();
  expect(screen.queryByRole('button', { name: /Create First Note/ })).toBeNull();
  expect(screen.queryByTitle('New Note')).toBeNull();
});

it('each sidebar button names itself once, in the page\'s own tooltip: no native title shows beside it', async () => {
  await renderShell();
  await open();
  const nav = screen.getByRole('navigation', { name: 'Dashboard' });
  expect(nav.querySelectorAll('[title]')).toHaveLength(0);
  fireEvent.mouseEnter(screen.getByRole('button', { name: 'Settings' }).parentElement!);
  expect((await screen.findAllByRole('tooltip')).map((tip) => tip.textContent)).toEqual(['Settings']);
  // Without a picture of their own the account shows the user's initials.
  expect(within(screen.getByRole('button', { name: 'Profile' })).getByTestId('avatar-fallback').textContent).toBe('A');
});

it('derives its lists over the notes only while open: changes while closed are taken at the next opening', async () => {
  const identified = vi.fn(identifyBinding);
  const listed: DashboardViewTable = {
    ...VIEWS,
    tabs: [{ id: 'notes', label: 'Notes', icon: StickyNote, render: ({ state }) => <p>listed {state.activeNotes.map((n) => n.title).join(',')}</p> }],
  };
  let setNotes: (notes: NoteRecord[]) => void = () => {};
  function Typing() {
    const [isOpen, setIsOpen] = useState(false);
    const [notes, change] = useState([NOTE]);
    useEffect(() => {
      controls = { open: () => setIsOpen(true), close: () => setIsOpen(false) };
      setNotes = change;
    }, []);
    return <Dashboard isOpen={isOpen} onClose={() => setIsOpen(false)} notes={notes} rawNotes={notes} views={listed} identifyApp={identified} />;
  }
  render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Typing />
    </AppProviders>,
  );
  await waitFor(() => expect(controls).toBeTruthy());
  const calls = identified.mock.calls.length;
  for (const title of ['Fi', 'Fir', 'Firs']) act(() => setNotes([{ ...NOTE, title }]));
  expect(identified.mock.calls.length).toBe(calls);

  await open();
  expect(await screen.findByText('listed Firs')).toBeTruthy();
  act(() => setNotes([{ ...NOTE, title: 'Open' }]));
  expect(await screen.findByText('listed Open')).toBeTruthy();
});
