import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setIdentitySource } from '../identity';
import { listenWindowEvent, type SyncStatus, type ToastDetail } from '../storage';
import { setCloudStore } from './cloudStore';
import { pullSyncDoc, pushSyncDoc, registerSyncMerge, subscribeSyncDoc, type SyncMerge } from './cloudSync';
import { createMemoryCloudStore, type MemoryCloudStore } from '../../testing/memoryCloudStore';
import { reloadPage } from './pageReload';

vi.mock('./pageReload', () => ({ reloadPage: vi.fn() }));

let store: MemoryCloudStore;
let statuses: SyncStatus[];
let toasts: ToastDetail[];
let stopListening: Array<() => void>;
let uidCount = 0;
let uid: string;

const signIn = (id: string) => setIdentitySource(() => ({ uid: id, getIdToken: async () => `token-${id}` }));
const cloud = (collection: string, id = uid) => store.documents.get(`users/${id}/sync/${collection}`);

beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  store = createMemoryCloudStore();
  setCloudStore(store);
  // Each test its own account: what a page has learnt about an account lasts as long as the page.
  uid = `user${++uidCount}`;
  signIn(uid);
  statuses = [];
  toasts = [];
  stopListening = [
    listenWindowEvent('pivra-sync-status', (status) => statuses.push(status)),
    listenWindowEvent('pivra-toast', (toast) => toasts.push(toast)),
  ];
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  for (const stop of stopListening) stop();
  setCloudStore(undefined);
  setIdentitySource(null);
  localStorage.clear();
  vi.useRealTimers();
});

describe('pushSyncDoc', () => {
  it('signed out, or without a database, skips with a warning and sends no event', async () => {
    setIdentitySource(() => null);
    await pushSyncDoc('notes', []);
    signIn(uid);
    setCloudStore(null);
    await pushSyncDoc('dictionary', []);

    expect(statuses).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('Sync skipped for notes: No user or db found.');
    expect(console.warn).toHaveBeenCalledWith('Sync skipped for dictionary: No user or db found.');
  });

  it('writes the whole collection and reports syncing, then synced with the count', async () => {
    vi.useFakeTimers({ now: 1_700_000_000_000, toFake: ['Date'] });
    const notes = Array.from({ length: 12 }, (_, i) => ({ id: `n${i}` }));
    await pushSyncDoc('notes', notes);
    await pushSyncDoc('dictionary', { word: 'single object' });

    expect(statuses).toEqual([
      { collection: 'notes', status: 'syncing', message: 'Backing up notes...' },
      { collection: 'notes', status: 'synced', message: 'Cloud backup complete for notes.', count: 12, timestamp: 1_700_000_000_000 },
      { collection: 'dictionary', status: 'syncing', message: 'Backing up dictionary...' },
      { collection: 'dictionary', status: 'synced', message: 'Cloud backup complete for dictionary.', count: 1, timestamp: 1_700_000_000_000 },
    ]);
    expect(cloud('notes')).toEqual({ payload: notes, updatedAt: 1_700_000_000_000 });
  });

  it('stores undefined members as null, replaces lists whole and merges objects member by member', async () => {
    await pushSyncDoc('notes', [{ id: 'a', spaceId: undefined }, { id: 'b' }]);
    await pushSyncDoc('notes', [{ id: 'c' }]);
    expect(cloud('notes')?.payload).toEqual([{ id: 'c' }]);

    await pushSyncDoc('settings', { [`fontSize_${uid}`]: 'text-lg', [`pivra-active-space_${uid}`]: 'work', extra: undefined });
    await pushSyncDoc('settings', { [`fontSize_${uid}`]: 'text-xl' });
    expect(cloud('settings')?.payload).toEqual({
      [`fontSize_${uid}`]: 'text-xl',
      // A key the device no longer has keeps its last pushed value.
      [`pivra-active-space_${uid}`]: 'work',
      extra: null,
    });
  });

  it('while offline sends "syncing", then the offline error without an error field, and writes nothing', async () => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    await pushSyncDoc('notes', []);
    expect(statuses).toEqual([
      { collection: 'notes', status: 'syncing', message: 'Backing up notes...' },
      { collection: 'notes', status: 'error', message: 'Offline: Changes will sync when connection is restored' },
    ]);
    expect(store.writes).toBe(0);
  });

  it('gives up after 30 s with the time-out text', async () => {
    vi.useFakeTimers();
    store.beforeWrite = () => new Promise(() => {});
    const push = pushSyncDoc('notes', [{ id: 'slow' }]);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(statuses.map((s) => s.status)).toEqual(['syncing']);
    await vi.advanceTimersByTimeAsync(1);
    await push;

    const text = 'Connection timed out (30s). Your network or the Cloud region (africa-south1) is responding too slowly.';
    expect(statuses.at(-1)).toEqual({ collection: 'notes', status: 'error', message: `Sync failed for notes: ${text}`, error: text });
  });

  it.each([
    ['a refused permission', Object.assign(new Error('Missing or insufficient permissions.'), { code: 'permission-denied' }), 'Permission denied. Please check your cloud configuration.'],
    ['any other failure', new Error('Document too large'), 'Document too large'],
  ])('reports %s as an error and never throws', async (_case, failure, text) => {
    store.beforeWrite = () => Promise.reject(failure);
    await expect(pushSyncDoc('dictionary', [])).resolves.toEqual({ status: 'error', error: expect.any(String) });
    expect(statuses.at(-1)).toEqual({ collection: 'dictionary', status: 'error', message: `Sync failed for dictionary: ${text}`, error: text });
    expect(console.error).toHaveBeenCalledWith('[Firebase Sync] Error syncing dictionary:', failure);
  });

  it('warns when the payload nears the document size limit, and still writes it', async () => {
    await pushSyncDoc('notes', [{ content: 'x'.repeat(950_000) }]);
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[Firebase Sync\] Payload for notes is dangerously close to 1MB limit! Size: 92\d\.\dKB$/));
    expect(statuses.at(-1)?.status).toBe('synced');
  });
});

describe('pullSyncDoc', () => {
  it('answers the document, or null when it was never pushed, nobody is signed in or the read fails', async () => {
    await expect(pullSyncDoc('dictionary')).resolves.toBeNull();
    await pushSyncDoc('dictionary', [{ word: 'fern' }]);
    await expect(pullSyncDoc('dictionary')).resolves.toEqual({ payload: [{ word: 'fern' }], updatedAt: expect.any(Number) });

    store.beforeRead = () => Promise.reject(new Error('unavailable'));
    await expect(pullSyncDoc('dictionary')).resolves.toBeNull();
    expect(console.error).toHaveBeenCalledWith('Failed to pull dictionary from Firebase:', expect.any(Error));

    store.beforeRead = undefined;
    setIdentitySource(() => null);
    await expect(pullSyncDoc('dictionary')).resolves.toBeNull();
  });
});

describe('subscribeSyncDoc', () => {
  it('calls back with the current state, then with every change, until stopped', async () => {
    const seen: unknown[] = [];
    const stop = subscribeSyncDoc('notes', (document) => seen.push(document?.payload ?? null));
    await Promise.resolve();
    await pushSyncDoc('notes', [{ id: 'a' }]);
    stop();
    await pushSyncDoc('notes', [{ id: 'b' }]);
    expect(seen).toEqual([null, [{ id: 'a' }]]);
  });

  it('ends on a listening failure, with a log line', async () => {
    const callback = vi.fn();
    subscribeSyncDoc('dictionary', callback);
    await Promise.resolve();
    store.failListeners(new Error('listen refused'));
    await pushSyncDoc('dictionary', []);
    expect(callback).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledWith('Subscription to dictionary failed:', expect.any(Error));
  });

  it('signed out never calls back', async () => {
    setIdentitySource(() => null);
    const callback = vi.fn();
    subscribeSyncDoc('notes', callback)();
    await Promise.resolve();
    expect(callback).not.toHaveBeenCalled();
  });
});

describe('the first settings push of a device for an account', () => {
  const defaultsOnThisDevice = () => ({ [`fontSize_${uid}`]: 'text-base', [`pivra-theme_${uid}`]: 'system', [`deviceOnly_${uid}`]: 'x' });

  it('takes over an existing cloud copy instead of pushing defaults over it, then restarts', async () => {
    vi.useFakeTimers();
    const saved = { [`fontSize_${uid}`]: 'text-xl', [`pivra-theme_${uid}`]: 'dark', [`workDays_${uid}`]: '[1,2]', 'fontSize_someoneElse': 'text-sm' };
    store.documents.set(`users/${uid}/sync/settings`, { payload: saved, updatedAt: 1 });
    localStorage.setItem(`fontSize_${uid}`, 'text-base');

    await pushSyncDoc('settings', defaultsOnThisDevice());

    expect(cloud('settings')).toEqual({ payload: saved, updatedAt: 1 });
    expect(store.writes).toBe(0);
    expect({ ...localStorage }).toEqual({
      [`fontSize_${uid}`]: 'text-xl',
      [`pivra-theme_${uid}`]: 'dark',
      [`workDays_${uid}`]: '[1,2]',
      [`pivra-cloud-settings-linked_${uid}`]: 'true',
    });
    expect(statuses.at(-1)).toMatchObject({ collection: 'settings', status: 'synced', count: 3 });
    expect(toasts).toEqual([expect.objectContaining({ title: 'Settings Restored', type: 'info' })]);
    expect(reloadPage).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(reloadPage).toHaveBeenCalledTimes(1);

    // Linked now: the next push goes straight up, without reading first.
    await pushSyncDoc('settings', { [`fontSize_${uid}`]: 'text-sm' });
    expect(store.reads).toBe(1);
    expect(cloud('settings')?.payload).toMatchObject({ [`fontSize_${uid}`]: 'text-sm', [`pivra-theme_${uid}`]: 'dark' });
  });

  it('without a cloud copy makes this device\'s settings the copy, and reads only once', async () => {
    await pushSyncDoc('settings', defaultsOnThisDevice());
    await pushSyncDoc('settings', defaultsOnThisDevice());
    expect(cloud('settings')?.payload).toEqual(defaultsOnThisDevice());
    expect([store.reads, store.writes]).toEqual([1, 2]);
    expect(localStorage.getItem(`pivra-cloud-settings-linked_${uid}`)).toBe('true');
    expect(reloadPage).not.toHaveBeenCalled();
  });

  it('pushes nothing while the cloud copy cannot be read, and tries again next time', async () => {
    store.documents.set(`users/${uid}/sync/settings`, { payload: { [`fontSize_${uid}`]: 'text-xl' }, updatedAt: 1 });
    store.beforeRead = () => Promise.reject(new Error('unavailable'));
    await pushSyncDoc('settings', defaultsOnThisDevice());
    expect(statuses.at(-1)).toMatchObject({ status: 'error', error: 'unavailable' });
    expect(store.writes).toBe(0);

    store.beforeRead = undefined;
    await pushSyncDoc('settings', defaultsOnThisDevice());
    expect(store.writes).toBe(0);
    expect(localStorage.getItem(`fontSize_${uid}`)).toBe('text-xl');
  });

  it('taken over by two pushes at once, restarts once', async () => {
    vi.useFakeTimers();
    store.documents.set(`users/${uid}/sync/settings`, { payload: { [`fontSize_${uid}`]: 'text-xl' }, updatedAt: 1 });
    await Promise.all([pushSyncDoc('settings', defaultsOnThisDevice()), pushSyncDoc('settings', defaultsOnThisDevice())]);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(store.writes).toBe(0);
    expect(toasts).toHaveLength(1);
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(statuses.filter((s) => s.status === 'synced')).toHaveLength(2);
  });

  it('other collections never wait for a read', async () => {
    store.documents.set(`users/${uid}/sync/dictionary`, { payload: [{ word: 'old' }], updatedAt: 1 });
    await pushSyncDoc('dictionary', [{ word: 'new' }]);
    expect(store.reads).toBe(0);
    expect(cloud('dictionary')?.payload).toEqual([{ word: 'new' }]);
  });
});

describe('a collection that merges on push', () => {
  // A list of words that keeps every word either side holds.
  const union: SyncMerge = (current, data) => ({
    payload: [...new Set([...((current?.payload as string[] | undefined) ?? []), ...(data as string[])])],
  });

  it('merges with the stored copy in one transaction, again when another write came in between', async () => {
    await pushSyncDoc('dictionary', ['a'], { merge: union });
    let interleaved = false;
    store.betweenReadAndWrite = async () => {
      if (interleaved) return;
      interleaved = true;
      await store.mergeSyncDocument(['users', uid, 'sync', 'dictionary'], ['a', 'other-device']);
    };
    const outcome = await pushSyncDoc('dictionary', ['b'], { merge: union });
    expect(cloud('dictionary')?.payload).toEqual(['a', 'other-device', 'b']);
    expect(outcome).toEqual({ status: 'synced', document: expect.objectContaining({ payload: ['a', 'other-device', 'b'] }) });
    expect(statuses.at(-1)).toMatchObject({ status: 'synced', count: 1 });
  });

  it('a registered merge serves every caller; one push is out at a time and the newest data goes next', async () => {
    const stop = registerSyncMerge('dictionary', union);
    let release!: () => void;
    store.beforeWrite = () => new Promise<void>((resolve) => (release = resolve));
    const first = pushSyncDoc('dictionary', ['a']);
    const second = pushSyncDoc('dictionary', ['a', 'b']);
    const third = pushSyncDoc('dictionary', ['a', 'b', 'c']);
    await vi.waitFor(() => expect(release).toBeDefined());
    store.beforeWrite = undefined;
    release();
    await expect(first).resolves.toMatchObject({ status: 'synced' });
    await expect(second).resolves.toMatchObject({ status: 'synced' });
    await expect(third).resolves.toMatchObject({ status: 'synced' });
    expect(store.writes).toBe(2);
    expect(cloud('dictionary')?.payload).toEqual(['a', 'b', 'c']);
    stop();
    await pushSyncDoc('dictionary', ['z']);
    expect(cloud('dictionary')?.payload).toEqual(['z']);
  });

  it('never writes one account\'s data into another\'s copy', async () => {
    await expect(pushSyncDoc('dictionary', ['a'], { merge: union, uid: 'someone-else' })).resolves.toEqual({ status: 'skipped' });
    expect(cloud('dictionary')).toBeUndefined();
  });
});
