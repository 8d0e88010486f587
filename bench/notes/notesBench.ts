// The note store's figures, measured inside a page: built into a script and run in chromium (page
// figures) and in the real program's web view through its file service (whole figures).
import { mergeSnapshot, readRemoteNotes } from '../../web/src/notes/merge';
import { NotesStore, defaultNotesDeps, notesFileTexts, type NoteFiles, type NotesStoreDeps } from '../../web/src/notes/notesStore';
import { selectHiddenContext, selectSpaceNotes, selectVisible, type NotesContext } from '../../web/src/notes/selectors';
import type { NoteRecord } from '../../web/src/foundation/types';

const NOTE_COUNT = 10_000;
const PICTURE_NOTES = 100;

function html(i: number): string {
  const words = `<p>Note ${i} holds a paragraph of ordinary text with <strong>bold</strong> and <em>italic</em> words.</p>`;
  let body = '';
  while (body.length < 600) body += words;
  return body.slice(0, 600);
}

const BINDINGS: NoteRecord['contextBinding'][] = [
  { type: 'none', identifier: '' },
  { type: 'process', identifier: 'code.exe' },
  { type: 'window', identifier: 'Inbox' },
  { type: 'domain', identifier: 'example.com' },
  { type: 'url', identifier: 'https://docs.example.com/page' },
  { type: 'desktop', identifier: '' },
];

/**
 * 10,000 notes of 600 bytes of HTML, 100 of them with a picture: none, about 9 MiB of JSON; of
 * 60 KB, about 16 MB; of 300 KB, about 40 MiB.
 */
export function makeNotes(pictureKB = 60): NoteRecord[] {
  const picture = pictureKB > 0 ? `<img src="data:image/jpeg;base64,${'A'.repeat(pictureKB * 1024)}">` : '';
  const notes: NoteRecord[] = [];
  for (let i = 0; i < NOTE_COUNT; i++) {
    notes.push({
      id: `note-${i}`,
      title: `<p>Note ${i}</p>`,
      content: html(i) + (i % (NOTE_COUNT / PICTURE_NOTES) === 0 ? picture : ''),
      x: 100, y: 100, width: 400, height: 300, color: 'bg-white', opacity: 1, zIndex: i,
      contextBinding: BINDINGS[i % BINDINGS.length],
      ghostMode: false, minimized: false, docked: false, pinned: false, archived: i % 7 === 0,
      createdAt: 1_700_000_000_000 + i, updatedAt: 1_700_000_000_000 + i, synced: true,
    });
  }
  return notes;
}

function quiet(files: NoteFiles): NotesStoreDeps {
  return {
    ...defaultNotesDeps(),
    files,
    storage: { read: () => null, write: () => {} },
    push: async () => ({ status: 'skipped' }),
    subscribe: () => () => {},
    toast: () => {},
    channel: null,
    registerFlushHook: () => () => {},
    listenWindow: () => () => {},
  };
}

/** Files in memory; texts written are kept as given, as the host's channel takes them, and joined when read. */
function memoryFiles(text: string, name = 'notes_bench.json'): NoteFiles {
  const files = new Map<string, string | readonly string[]>([[name, text]]);
  return {
    exists: async (path) => path === '' || files.has(path),
    mkdir: async () => {},
    readTextFile: async (path) => {
      const data = files.get(path)!;
      return typeof data === 'string' ? data : data.join('');
    },
    writeTextFile: async (path, data) => void files.set(path, data),
  };
}

function percentile(samples: number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

/** The pictures' size that makes the notes file 40 MiB. */
export const LARGE_PICTURE_KB = 300;

/**
 * The longest the page's thread was held while `work` ran: the widest gap between turns of a task
 * that gives the thread back at once and asks for it again.
 */
async function longestHold<T>(work: () => Promise<T>): Promise<{ value: T; holdMs: number }> {
  const channel = new MessageChannel();
  let running = true;
  let last = performance.now();
  let hold = 0;
  channel.port1.onmessage = () => {
    const now = performance.now();
    hold = Math.max(hold, now - last);
    last = now;
    if (running) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  const value = await work();
  running = false;
  hold = Math.max(hold, performance.now() - last);
  channel.port1.close();
  return { value, holdMs: hold };
}

interface HostProbe {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

/** The host's main thread: its longest stall since the last reading, in the test host; else null. */
async function hostStall(): Promise<number | null> {
  const host = (window as unknown as { __PIVRA_HOST__?: HostProbe }).__PIVRA_HOST__;
  if (!host) return null;
  try {
    return ((await host.invoke('take_main_thread_stall', {})) as { stall: number }).stall;
  } catch {
    return null;
  }
}

/** Reading and saving one notes file, beside the floors: its transport alone and JSON.parse alone. */
export interface FileFigures {
  fileMB: number;
  /** The file's text through the file service alone (in chromium: from memory), and the host's main thread's longest stall meanwhile. */
  readMs: number;
  readHostStallMs: number | null;
  /** JSON.parse of that text alone. */
  parseMs: number;
  /** The store's load, to its notes in the page. */
  loadMs: number;
  /**
   * Saves after one changed note, SAVE_ROUNDS of them: the longest the page's thread was held in
   * each (median, and the worst), the host's main thread's longest stall (the worst), the whole
   * save (median).
   */
  saveHoldMs: number;
  saveHoldWorstMs: number;
  /** The longest gap of the same ticking at rest, as long as a save (median of as many rounds). */
  restHoldMs: number;
  /** The host's main thread's longest stall at rest, as long as a save (the worst of as many rounds). */
  restHostStallMs: number | null;
  saveHostStallMs: number | null;
  saveWholeMs: number;
  /** The same bytes written as one text through the file service, with nothing else. */
  writeFloorMs: number;
}

const SAVE_ROUNDS = 7;

export async function runFileBench(realFiles: boolean, uid: string, pictureKB: number): Promise<FileFigures> {
  const name = `notes_${uid}.json`;
  let files: NoteFiles;
  let text: string;
  if (realFiles) {
    files = defaultNotesDeps().files;
  } else {
    text = JSON.stringify(makeNotes(pictureKB));
    files = memoryFiles(text, name);
  }
  await hostStall();
  let started = performance.now();
  text = await files.readTextFile(name);
  const readMs = performance.now() - started;
  const readHostStallMs = await hostStall();
  started = performance.now();
  const count = (JSON.parse(text) as unknown[]).length;
  const parseMs = performance.now() - started;

  const store = new NotesStore(uid, quiet(files));
  started = performance.now();
  await store.start();
  const loadMs = performance.now() - started;
  if (store.getState().notes.length !== count) throw new Error(`loaded ${store.getState().notes.length} of ${count} notes`);

  // The first save writes every note's text anew; the one after a keystroke is the one that repeats.
  store.updateNote('note-1', { content: '<p>first keystroke</p>' });
  await store.flush();
  const holds: number[] = [];
  const stalls: number[] = [];
  const wholes: number[] = [];
  for (let round = 0; round < SAVE_ROUNDS; round++) {
    await hostStall();
    const save = await longestHold(async () => {
      const at = performance.now();
      store.updateNote(`note-${5 + round}`, { content: `<p>keystroke ${round}</p>` });
      await store.flush();
      return performance.now() - at;
    });
    const stall = await hostStall();
    holds.push(save.holdMs);
    wholes.push(save.value);
    if (stall !== null) stalls.push(stall);
  }
  await store.stop();
  // The floor of the holds: the same ticking for as long as a save, with nothing else to do. On a
  // busy machine the page's process waits for a processor now and then, whatever it runs.
  const atRest: number[] = [];
  const hostAtRest: number[] = [];
  for (let round = 0; round < SAVE_ROUNDS; round++) {
    await hostStall();
    const rest = await longestHold(() => new Promise((done) => setTimeout(done, percentile(wholes, 50))));
    const stall = await hostStall();
    atRest.push(rest.holdMs);
    if (stall !== null) hostAtRest.push(stall);
  }

  started = performance.now();
  await files.writeTextFile(`floor_${name}`, text);
  const writeFloorMs = performance.now() - started;

  return {
    fileMB: new TextEncoder().encode(text).length / 1_048_576,
    readMs,
    readHostStallMs,
    parseMs,
    loadMs,
    saveHoldMs: percentile(holds, 50),
    saveHoldWorstMs: Math.max(...holds),
    restHoldMs: percentile(atRest, 50),
    restHostStallMs: hostAtRest.length ? Math.max(...hostAtRest) : null,
    saveHostStallMs: stalls.length ? Math.max(...stalls) : null,
    saveWholeMs: percentile(wholes, 50),
    writeFloorMs,
  };
}

export interface NotesFigures {
  jsonMB: number;
  loadMs: number;
  listsMedianMs: number;
  listsP99Ms: number;
  listsMeanMs: number;
  listsAfterEditMedianMs: number;
  updateMedianMs: number;
  savePageThreadMs: number;
  saveWholeMs: number;
  /** A 2,000-note server copy into the 10,000: reading the copy and merging it. */
  merge2000Ms: number;
  /** A 10,000-note server copy into the 10,000, and the part of it that reads the copy. */
  merge10000Ms: number;
  readRemote10000Ms: number;
}

/**
 * Every figure. With `realFiles` the store reads and writes through the host's file service (the
 * notes file must already be there); otherwise through files in memory.
 */
export async function runNotesBench(realFiles = false): Promise<NotesFigures> {
  const notes = makeNotes();
  const text = JSON.stringify(notes);
  const files = realFiles ? defaultNotesDeps().files : memoryFiles(text);
  const store = new NotesStore('bench', quiet(files));

  let started = performance.now();
  await store.start();
  const loadMs = performance.now() - started;
  if (store.getState().notes.length !== NOTE_COUNT) throw new Error(`loaded ${store.getState().notes.length} notes`);

  const contexts: NotesContext[] = [];
  for (let i = 0; i < 200; i++) {
    const base = { pid: i, x: 0, y: 0, width: 800, height: 600, is_minimized: false };
    contexts.push(
      i % 3 === 0
        ? { ...base, process: 'Code.exe', title: `file${i}.ts - Visual Studio Code` }
        : i % 3 === 1
          ? { ...base, process: 'chrome.exe', title: `Inbox (${i}) - Google Chrome`, url: `https://mail.example.com/${i}` }
          : { ...base, process: 'explorer.exe', title: 'Program Manager' },
    );
  }
  const list = store.getState().notes;
  const lists: number[] = [];
  const allLists = performance.now();
  for (const context of contexts) {
    started = performance.now();
    const space = selectSpaceNotes(list, null);
    selectVisible(space, context, false);
    selectHiddenContext(space, context);
    lists.push(performance.now() - started);
  }
  // The web view's clock counts whole milliseconds: the mean over the loop shows what one takes.
  const listsMeanMs = (performance.now() - allLists) / contexts.length;

  const updates: number[] = [];
  const afterEdits: number[] = [];
  for (let i = 0; i < 200; i++) {
    started = performance.now();
    store.updateNote(`note-${(i * 37) % NOTE_COUNT}`, { content: `<p>typed ${i}</p>` });
    updates.push(performance.now() - started);
    // A changed list is read anew by the next context change.
    if (i % 4 === 0) {
      const edited = store.getState().notes;
      started = performance.now();
      selectVisible(edited, contexts[i], false);
      selectHiddenContext(edited, contexts[i]);
      afterEdits.push(performance.now() - started);
    }
  }

  // The first save writes out every note; a save after a keystroke is the one that repeats.
  await store.flush();
  store.updateNote('note-5', { content: '<p>one more keystroke</p>' });
  // The page thread's share of a save: the list's text and its size check, without the write.
  started = performance.now();
  notesFileTexts(store.getState().notes);
  const savePageThreadMs = performance.now() - started;
  started = performance.now();
  await store.flush();
  const saveWholeMs = performance.now() - started;

  // A server copy taken in as the store takes it: the copy's notes read and repaired, then merged.
  const local = store.getState().notes;
  const merge = (remoteCount: number) => {
    // The copy as the database answers it: plain data, every note a fresh object.
    const document = JSON.parse(
      JSON.stringify({
        payload: local.slice(0, remoteCount).map((n, i) => (i % 10 === 0 ? { ...n, updatedAt: n.updatedAt + 1, content: 'remote' } : n)),
      }),
    );
    started = performance.now();
    const remote = readRemoteNotes(document);
    const read = performance.now() - started;
    mergeSnapshot(local, remote, {});
    return { whole: performance.now() - started, read };
  };
  // The median of a few rounds: the first runs colder than a store that has merged before.
  const rounds = (remoteCount: number) => {
    const runs = Array.from({ length: 5 }, () => merge(remoteCount));
    return { whole: percentile(runs.map((r) => r.whole), 50), read: percentile(runs.map((r) => r.read), 50) };
  };
  const merge2000 = rounds(2_000);
  const merge10000 = rounds(NOTE_COUNT);
  await store.stop();

  return {
    jsonMB: text.length / 1_000_000,
    loadMs,
    listsMedianMs: percentile(lists, 50),
    listsP99Ms: percentile(lists, 99),
    listsMeanMs,
    listsAfterEditMedianMs: percentile(afterEdits, 50),
    updateMedianMs: percentile(updates, 50),
    savePageThreadMs,
    saveWholeMs,
    merge2000Ms: merge2000.whole,
    merge10000Ms: merge10000.whole,
    readRemote10000Ms: merge10000.read,
  };
}

/** The notes file the real program's bench run loads. */
export function benchFileText(pictureKB = 60): string {
  return JSON.stringify(makeNotes(pictureKB));
}

