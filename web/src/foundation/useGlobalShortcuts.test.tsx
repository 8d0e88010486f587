import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { SHORTCUT_EVENT } from './globalShortcuts';
import { useGlobalShortcuts } from './useGlobalShortcuts';

let host: FakeHost;
let registered: Set<string>;
let log: string[];
/** Shortcuts another program holds: the host refuses them, as the key-grab service does. */
let heldElsewhere: Set<string>;

beforeEach(() => {
  registered = new Set();
  heldElsewhere = new Set();
  log = [];
  host = installFakeHost({
    'plugin:global-shortcut|is_registered': ({ shortcut }) => registered.has(shortcut as string),
    'plugin:global-shortcut|register': ({ shortcuts }) => {
      for (const s of shortcuts as string[]) {
        if (heldElsewhere.has(s)) throw `${s} is already grabbed by another client`;
        log.push(`register ${s}`);
        registered.add(s);
      }
    },
    'plugin:global-shortcut|unregister': ({ shortcuts }) => {
      for (const s of shortcuts as string[]) {
        log.push(`unregister ${s}`);
        registered.delete(s);
      }
    },
  });
});

afterEach(() => {
  vi.useRealTimers();
  host.uninstall();
});

const press = (shortcut: string, state?: string) => host.emit(SHORTCUT_EVENT, { shortcut, ...(state ? { state } : {}) });
const key = (init: KeyboardEventInit, target: EventTarget = window) => {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
};

function mount(settings: [string, string, string], actions: Array<(() => void) | undefined>) {
  return renderHook(
    ({ s, a }) => useGlobalShortcuts(s[0], s[1], s[2], a[0], a[1], a[2]),
    { initialProps: { s: settings, a: actions } },
  );
}

it('an unusable shortcut is skipped with its line while the others register; an action not given is not registered', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  mount(['Space', 'Alt+H', 'Alt+Q'], [vi.fn(), vi.fn(), vi.fn()]);
  await waitFor(() => expect(log).toEqual(['register Alt+H', 'register Alt+Q']));
  expect(warn).toHaveBeenCalledWith('Skipping invalid new note shortcut:', 'Space');

  const { unmount } = mount(['CommandOrControl+Space', 'Alt+D', 'Alt+L'], [undefined, vi.fn(), undefined]);
  await waitFor(() => expect(log.at(-1)).toBe('register Alt+D'));
  unmount();
  await waitFor(() => expect(registered.has('Alt+D')).toBe(false));
  expect(log.some((line) => line.includes('CommandOrControl+Space') || line.includes('Alt+L'))).toBe(false);
});

it('the dashboard runs on every press; the look-up at most once in 800 ms; releases do nothing', async () => {
  const dashboard = vi.fn();
  const lookup = vi.fn();
  mount(['CommandOrControl+Space', 'Alt+H', 'Alt+Q'], [vi.fn(), dashboard, lookup]);
  await waitFor(() => expect(registered.size).toBe(3));
  vi.useFakeTimers({ now: 1_000_000 });

  press('Alt+H', 'Pressed');
  press('Alt+H', 'Pressed');
  press('Alt+H', 'Released');
  expect(dashboard).toHaveBeenCalledTimes(2);

  press('Alt+Q', 'Pressed');
  vi.advanceTimersByTime(700);
  press('Alt+Q');
  expect(lookup).toHaveBeenCalledTimes(1);
  vi.advanceTimersByTime(200); // 900 ms after the first
  press('Alt+Q', 'Pressed');
  press('Alt+Q', 'Released');
  expect(lookup).toHaveBeenCalledTimes(2);

  // The page's own key shares the look-up's last time with the system-wide shortcut.
  key({ key: 'q', altKey: true });
  expect(lookup).toHaveBeenCalledTimes(2);
});

it('answers the keys on the page, except inside a text field', async () => {
  const dashboard = vi.fn();
  const newNote = vi.fn();
  mount(['', 'Alt+H', ''], [newNote, dashboard, undefined]);
  const field = document.createElement('input');
  document.body.appendChild(field);

  const typed = key({ key: 'h', altKey: true }, field);
  expect(typed.defaultPrevented).toBe(false);
  expect(dashboard).not.toHaveBeenCalled();

  expect(key({ key: 'H', altKey: true }).defaultPrevented).toBe(true);
  // An empty setting still answers its default on the page, and the extra keys.
  key({ key: ' ', code: 'Space', metaKey: true });
  expect(dashboard).toHaveBeenCalledTimes(1);
  expect(newNote).toHaveBeenCalledTimes(1);
  field.remove();
});

it('a registration left from earlier is replaced and only the latest action runs, without registering again', async () => {
  registered.add('Alt+H');
  const first = vi.fn();
  const latest = vi.fn();
  const hook = mount(['', 'Alt+H', ''], [undefined, first, undefined]);
  await waitFor(() => expect(log).toEqual(['unregister Alt+H', 'register Alt+H']));
  hook.rerender({ s: ['', 'Alt+H', ''], a: [undefined, latest, undefined] });
  press('Alt+H', 'Pressed');
  expect(first).not.toHaveBeenCalled();
  expect(latest).toHaveBeenCalledTimes(1);

  // A changed shortcut gives back the old one and takes the new one.
  hook.rerender({ s: ['', 'Alt+J', ''], a: [undefined, latest, undefined] });
  await waitFor(() => expect([...registered]).toEqual(['Alt+J']));
});

it('a shortcut another program holds is logged, and its key still works on the page', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  heldElsewhere.add('Alt+Q');
  const lookup = vi.fn();
  mount(['', 'Alt+H', 'Alt+Q'], [undefined, vi.fn(), lookup]);
  await waitFor(() =>
    expect(error).toHaveBeenCalledWith(
      'Failed to register Zelvo Lookup shortcut (Alt+Q):',
      'Alt+Q is already grabbed by another client',
    ),
  );
  expect([...registered]).toEqual(['Alt+H']);
  key({ key: 'q', altKey: true });
  expect(lookup).toHaveBeenCalledTimes(1);
});

it('a run ended while the host was still answering leaves nothing registered', async () => {
  const { unmount } = mount(['CommandOrControl+Space', 'Alt+H', 'Alt+Q'], [vi.fn(), vi.fn(), vi.fn()]);
  unmount();
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(registered.size).toBe(0);
});
