import { afterEach, describe, expect, it, vi } from 'vitest';
import { createMemoryDeviceFiles, type MemoryDeviceFiles } from '../../testing/memoryDeviceFiles';
import { setIdentitySource } from '../identity';
import { listenWindowEvent, type SyncStatus } from '../storage';
import { setCloudStore, type SyncDocument } from '../sync/cloudStore';
import { pushSyncDoc } from '../sync/cloudSync';
import { createDeviceCloudStore, type DeviceCloudStore } from './deviceCloudStore';

const opened: DeviceCloudStore[] = [];
function open(files: MemoryDeviceFiles) {
  const store = createDeviceCloudStore(files);
  opened.push(store);
  return store;
}

afterEach(() => {
  for (const store of opened.splice(0)) store.close();
});

const path = (uid: string, collection: string) => ['users', uid, 'sync', collection];
const payloadOf = (document: SyncDocument | null | undefined) => document?.payload;

describe('copies on this device', () => {
  it('keeps one file per account and collection, with the cloud merge rules', async () => {
    const files = createMemoryDeviceFiles();
    const store = open(files);
    await store.mergeSyncDocument(path('a1', 'notes'), [{ id: 1 }, { id: 2 }]);
    await store.mergeSyncDocument(path('a1', 'notes'), [{ id: 3 }]);
    await store.mergeSyncDocument(path('a1', 'settings'), { theme_a1: 'dark', space_a1: 'work' });
    await store.mergeSyncDocument(path('a1', 'settings'), { theme_a1: 'light' });
    await store.mergeSyncDocument(path('b2', 'dictionary'), [{ word: 'x' }]);

    expect([...files.files.keys()].sort()).toEqual([
      'device/copies/a1/notes.json',
      'device/copies/a1/settings.json',
      'device/copies/b2/dictionary.json',
    ]);
    // A list replaces the stored one; an object is merged member by member.
    expect(payloadOf(await store.readSyncDocument(path('a1', 'notes')))).toEqual([{ id: 3 }]);
    expect(payloadOf(await store.readSyncDocument(path('a1', 'settings')))).toEqual({ theme_a1: 'light', space_a1: 'work' });
    expect((await store.readSyncDocument(path('a1', 'settings')))?.updatedAt).toEqual(expect.any(Number));
    // Another account sees none of it.
    expect(await store.readSyncDocument(path('b2', 'notes'))).toBeNull();
    expect(await store.readSyncDocument(path('b2', 'settings'))).toBeNull();
  });

  it('calls a subscription back now and on every write, from this page and from another', async () => {
    const files = createMemoryDeviceFiles();
    const here = open(files);
    const there = open(files);
    const seen: unknown[] = [];
    const stop = here.listenSyncDocument(path('a1', 'notes'), (document) => seen.push(payloadOf(document) ?? null), () => {});
    await vi.waitFor(() => expect(seen).toEqual([null]));

    await here.mergeSyncDocument(path('a1', 'notes'), [{ id: 1 }]);
    expect(seen).toEqual([null, [{ id: 1 }]]);
    await there.mergeSyncDocument(path('a1', 'notes'), [{ id: 2 }]);
    await vi.waitFor(() => expect(seen).toEqual([null, [{ id: 1 }], [{ id: 2 }]]));
    // Writes to another account or collection, and writes after the stop, are not heard.
    await there.mergeSyncDocument(path('a1', 'dictionary'), []);
    await there.mergeSyncDocument(path('b2', 'notes'), []);
    stop();
    await here.mergeSyncDocument(path('a1', 'notes'), [{ id: 3 }]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(seen).toHaveLength(3);
  });

  it('refuses a copy over 1 MiB and keeps the one it had', async () => {
    const files = createMemoryDeviceFiles();
    const store = open(files);
    await store.mergeSyncDocument(path('a1', 'notes'), [{ id: 1 }]);
    const near = 'x'.repeat(1_048_576 - 64);
    await expect(store.mergeSyncDocument(path('a1', 'notes'), [near])).resolves.toBeUndefined();
    // Counted in bytes: the same number of characters that take two bytes each is too large.
    await expect(store.mergeSyncDocument(path('a1', 'notes'), ['é'.repeat(600_000)])).rejects.toThrow(
      /^The copy is too large: 1,200,0\d\d bytes, over the 1 MiB \(1,048,576 bytes\)/,
    );
    expect(payloadOf(await store.readSyncDocument(path('a1', 'notes')))).toEqual([near]);
  });

  it('runs a read-modify-write under the copy\'s lock: writers of two pages at once all land, and deletions stay', async () => {
    const files = createMemoryDeviceFiles();
    const here = open(files);
    const there = open(files);
    const notes = path('a1', 'notes');
    const add = (store: DeviceCloudStore, id: number) =>
      store.transactSyncDocument(notes, (current) => ({
        payload: [...((current?.payload as unknown[] | undefined) ?? []), { id }],
        deletedIds: { ...current?.deletedIds, [`gone-${id}`]: id },
      }));
    const answers = await Promise.all([add(here, 1), add(there, 2), add(here, 3)]);

    const stored = await there.readSyncDocument(notes);
    expect(stored?.payload).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }]);
    expect(stored?.deletedIds).toEqual({ 'gone-1': 1, 'gone-2': 2, 'gone-3': 3 });
    expect(answers.at(-1)).toEqual(stored);
    // A plain merge of the list keeps the deletions beside it.
    await there.mergeSyncDocument(notes, [{ id: 4 }]);
    expect(await here.readSyncDocument(notes)).toMatchObject({ payload: [{ id: 4 }], deletedIds: stored?.deletedIds });
  });

  it('treats a copy that does not parse as none, keeps it aside once, and writes anew', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const files = createMemoryDeviceFiles({ 'device/copies/a1/notes.json': '[{"id":1},' });
    const store = open(files);
    expect(await store.readSyncDocument(path('a1', 'notes'))).toBeNull();
    expect(await store.readSyncDocument(path('a1', 'notes'))).toBeNull();
    const aside = [...files.files.keys()].filter((name) => name.includes('.damaged-'));
    expect(aside).toEqual([expect.stringMatching(/^device\/copies\/a1\/notes\.damaged-.*\.json$/)]);
    expect(files.files.get(aside[0])).toBe('[{"id":1},');
    expect(warn).toHaveBeenCalledTimes(1);

    await store.mergeSyncDocument(path('a1', 'notes'), [{ id: 2 }]);
    expect(payloadOf(await store.readSyncDocument(path('a1', 'notes')))).toEqual([{ id: 2 }]);
  });

  it('keeps nothing outside an account\'s own collections', async () => {
    const store = open(createMemoryDeviceFiles());
    for (const bad of [path('../x', 'notes'), path('a1', 'passwords'), ['users', 'a1', 'notes'], path('', 'notes')]) {
      await expect(store.mergeSyncDocument(bad, [])).rejects.toThrow(/^No copy is kept for /);
    }
  });
});

describe('pushes to copies on this device', () => {
  afterEach(() => {
    setCloudStore(undefined);
    setIdentitySource(null);
  });

  it('need no network, and a copy over the size limit is reported as a failed push', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    const store = open(createMemoryDeviceFiles());
    setCloudStore(store);
    setIdentitySource(() => ({ uid: 'a1', getIdToken: () => Promise.reject(new Error('none')) }));
    const statuses: SyncStatus[] = [];
    const stop = listenWindowEvent('pivra-sync-status', (status) => statuses.push(status));
    try {
      await pushSyncDoc('dictionary', [{ word: 'x' }]);
      await pushSyncDoc('dictionary', ['y'.repeat(1_100_000)]);
    } finally {
      stop();
    }
    expect(statuses.map((s) => [s.status, s.message])).toEqual([
      ['syncing', 'Backing up dictionary...'],
      ['synced', 'Cloud backup complete for dictionary.'],
      ['syncing', 'Backing up dictionary...'],
      ['error', expect.stringMatching(/^Sync failed for dictionary: The copy is too large: 1,100,0\d\d bytes/)],
    ]);
    expect(payloadOf(await store.readSyncDocument(path('a1', 'dictionary')))).toEqual([{ word: 'x' }]);
  });
});
