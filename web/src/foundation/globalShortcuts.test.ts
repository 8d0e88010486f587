import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { addGlobalShortcut, SHORTCUT_EVENT } from './globalShortcuts';

let host: FakeHost;
let registered: Set<string>;
let log: string[];

beforeEach(() => {
  registered = new Set(['Alt+V']); // left behind by an earlier load of the page
  log = [];
  host = installFakeHost({
    'plugin:global-shortcut|is_registered': ({ shortcut }) => registered.has(shortcut as string),
    'plugin:global-shortcut|register': ({ shortcuts }) => {
      for (const s of shortcuts as string[]) {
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

afterEach(() => host.uninstall());

it('one registration per shortcut, held while any owner wants it, and released in order with later ones', async () => {
  // Two parts ask at the same moment, as the gate and the overlay do when an account changes.
  const presses: string[] = [];
  const [release1, release2] = await Promise.all([
    addGlobalShortcut('Alt+H', () => presses.push('first')),
    addGlobalShortcut('Alt+H', () => presses.push('second')),
  ]);
  expect(log).toEqual(['register Alt+H']);
  host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+H', state: 'Pressed' });
  expect(presses).toEqual(['first', 'second']);

  await release1();
  expect(registered.has('Alt+H')).toBe(true);

  // One owner leaves as another arrives, without waiting: the release must not land last.
  const leaving = release2();
  const arriving = addGlobalShortcut('Alt+H', () => {});
  await Promise.all([leaving, arriving]);
  expect(log).toEqual(['register Alt+H', 'unregister Alt+H', 'register Alt+H']);
  expect(registered.has('Alt+H')).toBe(true);
  await (await arriving)();
  expect(registered.has('Alt+H')).toBe(false);
});

it('replaces a registration left over from an earlier page, and reports a refusal to the caller', async () => {
  const release = await addGlobalShortcut('Alt+V', () => {});
  expect(log).toEqual(['unregister Alt+V', 'register Alt+V']);
  await release();

  vi.spyOn(console, 'error').mockImplementation(() => {});
  host.host.invoke = async () => {
    throw 'Alt+Q is held by another application';
  };
  await expect(addGlobalShortcut('Alt+Q', () => {})).rejects.toBe('Alt+Q is held by another application');
  expect(host.listenerCount(SHORTCUT_EVENT)).toBe(0);
});

it('calls the owners of a shortcut on its presses only', async () => {
  const presses: string[] = [];
  const releaseH = await addGlobalShortcut('Alt+H', () => presses.push('H'));
  const releaseQ = await addGlobalShortcut('Alt+Q', () => presses.push('Q'));

  host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+H', state: 'Pressed' });
  host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+H', state: 'Released' });
  host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+Q' });
  host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+X', state: 'Pressed' });
  await releaseH();
  host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+H', state: 'Pressed' });

  expect(presses).toEqual(['H', 'Q']);
  await releaseQ();
  expect(host.listenerCount(SHORTCUT_EVENT)).toBe(0);
});
