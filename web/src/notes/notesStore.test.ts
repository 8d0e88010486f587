import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setIdentitySource } from '../foundation/identity';
import { listenWindowEvent, type SyncStatus, type ToastDetail } from '../foundation/storage';
import { setCloudStore, type SyncDocument } from '../foundation/sync/cloudStore';
import { pushSyncDoc, subscribeSyncDoc } from '../foundation/sync/cloudSync';
import { createMemoryCloudStore, type MemoryCloudStore } from '../testing/memoryCloudStore';
import type { NoteRecord } from '../foundation/types';
import { installFakeHost } from '../testing/fakeHost';
import { defaultNotesDeps, NotesStore, type NoteFiles, type NotesChannel } from './notesStore';

// Two devices of one account over the in-memory cloud store, each with its own files and local
// storage. Every scenario ends with each expected note on both devices and in the cloud copy.

const UID = 'u1';
const FILE = `notes_${UID}.json`;
let cloud: MemoryCloudStore;
let statuses: SyncStatus[];
let stops: Array<() => void>;

function memoryFiles(initial: Record<string, string> = {}) {
  const files = new Map(Object.entries(initial));
  const api: NoteFiles & { map: Map<string, string>; writes: string[]; attempts: number; failReads?: boolean; failWrites?: boolean } = {
    map: files,
    writes: [],
    attempts: 0,
    async exists(path) {
      return path === '' || files.has(path);
    },
    async mkdir() {},
    async readTextFile(path) {
      if (api.failReads) throw new Error('EIO');
      const text = files.get(path);
      if (text === undefined) throw new Error('ENOENT');
      return text;
    },
    async writeTextFile(path, text) {
      api.attempts++;
      if (api.failWrites) throw new Error('ENOSPC');
      api.writes.push(path);
      files.set(path, typeof text === 'string' ? text : text.join(''));
    },
  };
  return api;
}

interface Device {
  store: NotesStore;
  files: ReturnType<typeof memoryFiles>;
  toasts: ToastDetail[];
  online: boolean;
  fire(type: 'online' | 'pagehide'): void;
  /** The shell's flush before the program ends. */
  quit(): Promise<unknown>;
  /** Snapshots are held back (not yet delivered) while this is set. */
  holdSnapshots: boolean;
  release(): void;
  notes(): NoteRecord[];
}

function device(options: { files?: Record<string, string>; uid?: string; channel?: NotesChannel } = {}): Device {
  const files = memoryFiles(options.files);
  const listeners = new Map<string, Set<() => void>>();
  const held: Array<() => void> = [];
  let flushHook: (() => unknown) | undefined;
  const dev: Device = {
    files,
    toasts: [],
    online: true,
    holdSnapshots: false,
    fire: (type) => listeners.get(type)?.forEach((listener) => listener()),
    release() {
      dev.holdSnapshots = false;
      for (const deliver of held.splice(0)) deliver();
    },
    notes: () => dev.store.getState().notes,
    quit: async () => flushHook?.(),
    store: undefined as unknown as NotesStore,
  };
  const storage = new Map<string, string>();
  dev.store = new NotesStore(options.uid ?? UID, {
    files,
    storage: { read: (key) => storage.get(key) ?? null, write: (key, value) => void storage.set(key, value) },
    isOnline: () => dev.online,
    push: (list, pushOptions) => pushSyncDoc('notes', list, pushOptions),
    subscribe: (callback) =>
      subscribeSyncDoc('notes', (document) => {
        if (dev.holdSnapshots) held.push(() => callback(document as SyncDocument | null));
        else callback(document as SyncDocument | null);
      }),
    toast: (detail) => dev.toasts.push(detail),
    channel: options.channel ?? null,
    registerFlushHook: (hook) => {
      flushHook = hook;
      return () => {};
    },
    listenWindow(type, listener) {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type)!.add(listener);
      return () => listeners.get(type)!.delete(listener);
    },
  });
  stops.push(() => void dev.store.stop());
  return dev;
}

/** Lets saves, pushes and snapshots run their course. */
async function settle(ms = 2_000) {
  for (let i = 0; i < ms / 100; i++) await vi.advanceTimersByTimeAsync(100);
}

function cloudNotes(): NoteRecord[] {
  return (cloud.documents.get(`users/${UID}/sync/notes`)?.payload as NoteRecord[] | undefined) ?? [];
}

function titles(list: NoteRecord[]) {
  return list.map((n) => n.title).sort();
}

/** Every device and the cloud hold exactly these titles, and every device knows the cloud has them. */
function expectEverywhere(devices: Device[], expected: string[]) {
  expect(titles(cloudNotes())).toEqual([...expected].sort());
  for (const dev of devices) {
    expect(titles(dev.notes())).toEqual([...expected].sort());
    expect(dev.notes().every((n) => n.synced === true)).toBe(true);
    expect(titles(JSON.parse(dev.files.map.get(FILE) ?? '[]'))).toEqual([...expected].sort());
  }
}

async function started(...devices: Device[]) {
  for (const dev of devices) await dev.store.start();
  await settle();
}

function add(dev: Device, title: string): string {
  const id = dev.store.addNote('bg-white', undefined, undefined, null);
  dev.store.updateNote(id, { title });
  return id;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'], now: 1_700_000_000_000 });
  cloud = createMemoryCloudStore();
  setCloudStore(cloud);
  setIdentitySource(() => ({ uid: UID, getIdToken: async () => 't' }));
  statuses = [];
  stops = [listenWindowEvent('pivra-sync-status', (status) => statuses.push(status))];
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(async () => {
  for (const stop of stops) stop();
  await vi.runOnlyPendingTimersAsync();
  vi.useRealTimers();
  setCloudStore(undefined);
  setIdentitySource(null);
});

describe('two devices of one account', () => {
  it('a stale device saving before its first snapshot keeps the notes the other made', async () => {
    const a = device();
    await started(a);
    add(a, 'from A');
    await settle();
    // B's file is older than the cloud and its subscription has not answered yet.
    const b = device({ files: { [FILE]: JSON.stringify([]) } });
    b.holdSnapshots = true;
    await b.store.start();
    add(b, 'from B');
    await settle();
    expect(titles(cloudNotes())).toEqual(['from A', 'from B']);
    b.release();
    await settle();
    expectEverywhere([a, b], ['from A', 'from B']);
  });

  it('a new note whose push is slow survives a deletion that renews the subscription', async () => {
    const a = device();
    const b = device();
    await started(a, b);
    const doomed = add(a, 'doomed');
    await settle();
    let release!: () => void;
    cloud.beforeWrite = () => new Promise<void>((resolve) => (release = resolve));
    add(a, 'slow');
    await settle(600);
    expect(release).toBeDefined();
    a.store.deleteNote(doomed);
    await settle(300);
    // The renewed subscription's snapshot lacks the new note: it stays all the same.
    expect(titles(a.notes())).toEqual(['slow']);
    cloud.beforeWrite = undefined;
    release();
    await settle();
    expectEverywhere([a, b], ['slow']);
  });

  it('both creating within a second keep both notes', async () => {
    const a = device();
    const b = device();
    await started(a, b);
    add(a, 'A1');
    add(b, 'B1');
    await vi.advanceTimersByTimeAsync(300);
    add(b, 'B2');
    await settle();
    expectEverywhere([a, b], ['A1', 'B1', 'B2']);
  });

  it('failed, timed-out and too large pushes lose nothing, and go up once they can', async () => {
    const a = device();
    const b = device();
    await started(a, b);

    cloud.beforeWrite = () => {
      throw new Error('refused');
    };
    add(a, 'failed');
    await settle();
    expect(statuses.at(-1)).toMatchObject({ status: 'error', error: 'refused' });
    add(b, 'from B');
    await settle();
    expect(titles(a.notes())).toContain('failed');

    cloud.beforeWrite = () => new Promise<void>((resolve) => setTimeout(resolve, 40_000));
    add(a, 'timed out');
    await settle(31_000);
    expect(statuses.some((s) => s.error?.startsWith('Connection timed out'))).toBe(true);
    cloud.beforeWrite = undefined;
    await settle(10_000);

    const big = add(a, 'big');
    a.store.updateNote(big, { content: 'x'.repeat(1_100_000) });
    await settle();
    const tooLarge =
      'Your notes are too large for the cloud backup (1.1 MB of 1 MB). Remove pictures or attachments from some notes; they stay saved on this device.';
    expect(statuses.at(-1)).toEqual({ collection: 'notes', status: 'error', message: tooLarge, error: tooLarge });
    expect(a.toasts).toContainEqual({ title: 'Cloud Backup Paused', message: tooLarge, type: 'warning' });
    expect(titles(cloudNotes())).not.toContain('big');
    a.store.updateNote(big, { content: 'small now' });
    await settle();
    expectEverywhere([a, b], ['big', 'failed', 'from B', 'timed out']);
  });

  it('an offline edit goes up once the device is back online', async () => {
    const a = device();
    const b = device();
    await started(a, b);
    a.online = false;
    vi.stubGlobal('navigator', { onLine: false });
    add(a, 'offline');
    await settle();
    expect(cloudNotes()).toEqual([]);
    vi.stubGlobal('navigator', { onLine: true });
    a.online = true;
    a.fire('online');
    await settle();
    expectEverywhere([a, b], ['offline']);
    vi.unstubAllGlobals();
  });

  it('clearing all notes on one device clears them everywhere, and they stay gone', async () => {
    const a = device();
    const b = device();
    await started(a, b);
    add(a, 'one');
    add(b, 'two');
    await settle();
    const before = a.notes();
    a.store.clearAll();
    await settle();
    expectEverywhere([a, b], []);
    expect(Object.keys(cloud.documents.get(`users/${UID}/sync/notes`)?.deletedIds ?? {})).toHaveLength(2);
    // A push of the older list that lands late does not bring them back.
    await pushSyncDoc('notes', before, { merge: b.store.merge });
    await settle();
    expectEverywhere([a, b], []);
  });

  it('a conflicting edit keeps both versions', async () => {
    const a = device();
    const b = device();
    await started(a, b);
    const id = add(a, 'shared');
    await settle();
    // A edits offline; B edits the same note later, and its edit reaches the cloud first.
    vi.stubGlobal('navigator', { onLine: false });
    a.store.updateNote(id, { content: 'edit on A' });
    await settle(600);
    vi.unstubAllGlobals();
    await vi.advanceTimersByTimeAsync(5);
    b.store.updateNote(id, { content: 'edit on B' });
    await settle();
    a.fire('online');
    await settle();
    const contents = (list: NoteRecord[]) => list.map((n) => `${n.title}: ${n.content}`).sort();
    const expected = ['shared (conflict copy): edit on A', 'shared: edit on B'];
    expect(contents(cloudNotes())).toEqual(expected);
    expect(contents(a.notes())).toEqual(expected);
    expect(contents(b.notes())).toEqual(expected);
  });

  it('a deletion on one device arrives on the other; a move alone does not outweigh an edit', async () => {
    const a = device();
    const b = device();
    await started(a, b);
    const gone = add(a, 'gone');
    const kept = add(a, 'kept');
    await settle();
    b.store.updateNote(kept, { content: 'edited on B' });
    await vi.advanceTimersByTimeAsync(5);
    a.store.updateNote(kept, { x: 10, y: 20 });
    a.store.deleteNote(gone);
    await settle();
    expectEverywhere([a, b], ['kept']);
    expect(a.notes()[0].content).toBe('edited on B');
  });
});

describe('the notes file', () => {
  it('a damaged file is copied before anything is written over it', async () => {
    const a = device({ files: { [FILE]: '[{"id": "a", "title": "trunc' } });
    await started(a);
    const copy = `notes_${UID}.corrupt-1700000000000.json`;
    expect(a.files.map.get(copy)).toBe('[{"id": "a", "title": "trunc');
    expect(a.toasts).toContainEqual({
      title: 'Notes File Damaged',
      message: `Your notes file could not be read. A copy of the file was kept as ${copy}.`,
      type: 'error',
    });
    add(a, 'new');
    await settle();
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['new']);
  });

  it.each([
    { entries: ['"a note kept as text"'], left: 'One entry of your notes file is not a note and was left out.' },
    { entries: ['7', '["list"]', 'null', 'true'], left: '4 entries of your notes file are not notes and were left out.' },
  ])('entries that are no note are kept in a copy of the whole file: $left', async ({ entries, left }) => {
    const original = `[{"id":"a","title":"kept"},${entries.join(',')}]`;
    const a = device({ files: { [FILE]: original } });
    await started(a);
    const copy = `notes_${UID}.corrupt-1700000000000.json`;
    expect(a.files.map.get(copy)).toBe(original);
    expect(a.toasts).toContainEqual({ title: 'Notes File Damaged', message: `${left} A copy of the file was kept as ${copy}.`, type: 'error' });
    expect(titles(a.notes())).toEqual(['kept']);
    add(a, 'new');
    await settle();
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['kept', 'new']);
    expect(a.files.map.get(copy)).toBe(original);
  });

  it('entries that are no note are not dropped while no copy of them could be kept', async () => {
    const original = '[{"id":"a","title":"kept"},"loose text"]';
    const a = device({ files: { [FILE]: original } });
    a.files.failWrites = true;
    await started(a);
    expect(a.store.getState()).toMatchObject({ readOnly: true });
    add(a, 'new');
    await settle();
    expect(a.files.map.get(FILE)).toBe(original);
    // Once the folder takes writes, the copy comes first, then the notes of both.
    a.files.failWrites = false;
    await settle(20_000);
    const copies = [...a.files.map].filter(([path]) => path.startsWith(`notes_${UID}.corrupt-`));
    expect(copies.map(([, text]) => text)).toEqual([original]);
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['kept', 'new']);
  });

  it('a note made while the file is still being read is kept with the ones read', async () => {
    const a = device({ files: { [FILE]: JSON.stringify([{ id: 'old', title: 'from the file' }]) } });
    const loading = a.store.start();
    add(a, 'made at start');
    await loading;
    await settle();
    expect(titles(a.notes())).toEqual(['from the file', 'made at start']);
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['from the file', 'made at start']);
  });

  it('a file that cannot be read leaves the store read-only: no write, no push', async () => {
    const a = device({ files: { [FILE]: JSON.stringify([{ id: 'kept', title: 'precious' }]) } });
    a.files.failReads = true;
    await started(a);
    expect(a.store.getState()).toMatchObject({ isLoaded: true, readOnly: true, notes: [] });
    expect(a.toasts).toContainEqual({
      title: 'Notes Not Loaded',
      message: 'Your notes could not be read; nothing is saved over them until they can be.',
      type: 'error',
    });
    add(a, 'new');
    a.store.bringToFront(a.notes()[0].id);
    await settle();
    expect(a.files.writes).toEqual([]);
    expect(cloud.writes).toBe(0);
    expect(a.files.map.get(FILE)).toContain('precious');
    expect(a.store.getState().unsaved).toEqual({ reason: 'your notes file could not be read (EIO)', quitHeld: false });
    // Read again on the next try: what was made meanwhile joins what the file held.
    a.files.failReads = false;
    await settle(20_000);
    expect(a.store.getState()).toMatchObject({ readOnly: false, unsaved: null });
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['new', 'precious']);
  });

  it('three edits within the delay make one write, one event and one push', async () => {
    const a = device();
    await started(a);
    const saved = vi.fn();
    stops.push(listenWindowEvent('pivra-notes-saved', saved));
    const id = add(a, 'one');
    await vi.advanceTimersByTimeAsync(200);
    a.store.updateNote(id, { content: 'two' });
    await vi.advanceTimersByTimeAsync(200);
    a.store.bringToFront(id);
    await settle();
    expect(a.files.writes.filter((path) => path === FILE)).toHaveLength(1);
    expect(saved).toHaveBeenCalledTimes(1);
    expect(cloud.writes).toBe(1);
  });

  it('saves asked for while a slow write runs become one write after it, with every change, and a change made during that one is written after it', async () => {
    // Signed out: no cloud copy, whose confirmations would make writes of their own.
    const a = device({ uid: 'anonymous' });
    const FILE = 'notes_anonymous.json';
    await started(a);
    const saved = vi.fn();
    stops.push(listenWindowEvent('pivra-notes-saved', saved));
    // A slow disk: each write of the notes file waits until the test lets it end.
    const write = a.files.writeTextFile.bind(a.files);
    const waiting: Array<() => void> = [];
    a.files.writeTextFile = (path, text) =>
      path === FILE ? new Promise<void>((done) => waiting.push(() => void write(path, text).then(done))) : write(path, text);
    const release = async () => {
      await vi.waitFor(() => expect(waiting.length).toBeGreaterThan(0));
      waiting.shift()!();
      await settle(100);
    };
    const fileTitles = () => (JSON.parse(a.files.map.get(FILE) ?? '[]') as NoteRecord[]).map((note) => note.title);

    const id = add(a, 'one');
    await settle(600);
    expect(waiting).toHaveLength(1);
    for (const title of ['two', 'three', 'four']) {
      a.store.updateNote(id, { title });
      await settle(600);
    }
    // Three saves came due while the first write ran: none of them started a write of its own yet.
    expect(waiting).toHaveLength(1);
    await release();
    expect(fileTitles()).toEqual(['one']);
    await vi.waitFor(() => expect(waiting).toHaveLength(1));
    a.store.updateNote(id, { title: 'five' });
    await settle(600);
    await release();
    expect(fileTitles()).toEqual(['four']);
    expect(a.store.getState().unsaved).toBeNull();
    await release();
    expect(fileTitles()).toEqual(['five']);
    expect(a.files.writes.filter((path) => path === FILE)).toHaveLength(3);
    // Each write is told once, however many saves it took in.
    expect(saved).toHaveBeenCalledTimes(3);
    expect(await a.store.flush()).toBeUndefined();
  });

  it('a save still pending when the store stops (a change of user) lands in that user\'s file at once', async () => {
    const a = device({ uid: 'old-user' });
    await started(a);
    add(a, 'late edit');
    await vi.advanceTimersByTimeAsync(100);
    await a.store.stop();
    expect(JSON.parse(a.files.map.get('notes_old-user.json')!)[0].title).toBe('late edit');
    // The old user's list never reaches the signed-in account's cloud copy.
    await settle();
    expect(cloudNotes()).toEqual([]);
  });

  it('a page that another page of ours saved over merges that file before writing', async () => {
    const channels: NotesChannel[] = [];
    const listeners: Array<(event: MessageEvent) => void> = [];
    const channel = (index: number): NotesChannel => ({
      postMessage: (message) => listeners.forEach((l, i) => i !== index && l({ data: message } as MessageEvent)),
      addEventListener: (_type, listener) => void (listeners[index] = listener),
      removeEventListener: () => {},
    });
    channels.push(channel(0), channel(1));
    const shared = memoryFiles();
    const older = device({ channel: channels[0] });
    older.files.map = shared.map;
    Object.assign(older.files, { exists: shared.exists, readTextFile: shared.readTextFile, writeTextFile: shared.writeTextFile });
    const newer = device({ channel: channels[1] });
    Object.assign(newer.files, { exists: shared.exists, readTextFile: shared.readTextFile, writeTextFile: shared.writeTextFile });
    await started(newer, older);
    // The old page's last save lands after the new page has loaded.
    add(older, 'last edit of the old page');
    await settle();
    add(newer, 'first edit of the new page');
    await settle();
    expect(titles(JSON.parse(shared.map.get(FILE)!))).toEqual(['first edit of the new page', 'last edit of the old page']);
  });
});

describe('a save that fails', () => {
  it('keeps the notes, says why until a save succeeds, and tries again on a schedule and on the next change', async () => {
    const a = device();
    await started(a);
    const saved = vi.fn();
    stops.push(listenWindowEvent('pivra-notes-saved', saved));
    a.files.failWrites = true;
    add(a, 'first');
    await settle(1_000);
    expect(a.store.getState().unsaved).toEqual({ reason: 'ENOSPC', quitHeld: false });
    expect(saved).not.toHaveBeenCalled();
    expect(cloud.writes).toBe(0);

    // The save failed 500 ms after the change; tried again 2 s later, then 5 s after that.
    const tries = () => a.files.attempts;
    const before = tries();
    await vi.advanceTimersByTimeAsync(1_400);
    expect(tries()).toBe(before);
    await vi.advanceTimersByTimeAsync(200);
    expect(tries()).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(4_800);
    expect(tries()).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(200);
    expect(tries()).toBe(before + 2);

    // A change is saved after the usual delay, without waiting for the schedule.
    a.files.failWrites = false;
    add(a, 'second');
    await vi.advanceTimersByTimeAsync(600);
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['first', 'second']);
    expect(a.store.getState().unsaved).toBeNull();
    expect(saved).toHaveBeenCalledTimes(1);
    await settle();
    expect(titles(cloudNotes())).toEqual(['first', 'second']);
    // Nothing is tried once everything is saved.
    const after = tries();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(tries()).toBe(after);
  });

  it('the try again button saves at once', async () => {
    const a = device();
    await started(a);
    a.files.failWrites = true;
    add(a, 'note');
    await settle(1_000);
    a.files.failWrites = false;
    a.store.retrySave();
    await vi.advanceTimersByTimeAsync(0);
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['note']);
    expect(a.store.getState().unsaved).toBeNull();
  });

  it('the flush before quitting says the notes are unsaved and marks the quit as held, and says nothing once they are saved', async () => {
    const a = device();
    await started(a);
    a.files.failWrites = true;
    add(a, 'note');
    expect(await a.store.flush()).toBe('Your notes are not saved: ENOSPC.');
    expect(await a.quit()).toBe('Your notes are not saved: ENOSPC.');
    expect(a.store.getState().unsaved).toEqual({ reason: 'ENOSPC', quitHeld: true });
    a.files.failWrites = false;
    expect(await a.quit()).toBeUndefined();
    expect(a.store.getState().unsaved).toBeNull();
    expect(titles(JSON.parse(a.files.map.get(FILE)!))).toEqual(['note']);
  });
});

describe('saving through the host', () => {
  it('a save the host refuses for its size shows the host\'s reason and keeps the notes', async () => {
    const reason = 'the message of 300 MiB is larger than the limit of 256 MiB';
    const host = installFakeHost();
    stops.push(() => host.uninstall());
    const write = host.host.fs.writeTextFile;
    let refuse = true;
    host.host.fs.writeTextFile = async (path, text, options) => {
      if (refuse && path === 'notes_anonymous.json') throw reason;
      return write(path, text, options);
    };
    const toasts: ToastDetail[] = [];
    const store = new NotesStore('anonymous', { ...defaultNotesDeps(), channel: null, toast: (detail) => void toasts.push(detail) });
    stops.push(() => void store.stop());
    await store.start();
    const id = store.addNote('bg-white', undefined, { content: '<p>a large picture</p>' }, null);
    await settle(1_000);
    expect(store.getState().unsaved).toEqual({ reason, quitHeld: false });
    expect(store.getState().notes.map((note) => note.id)).toEqual([id]);
    expect(host.files.has('notes_anonymous.json')).toBe(false);
    refuse = false;
    await settle(3_000);
    expect(store.getState().unsaved).toBeNull();
    expect(JSON.parse(host.files.get('notes_anonymous.json')!)[0].id).toBe(id);
  });
});
