// The note store's figures, measured inside a page: built into a script and run in chromium (page
// figures) and in the real program's web view through its file service (whole figures).
import { mergeSnapshot, readRemoteNotes } from '../../web/src/notes/merge';
import { NotesStore, defaultNotesDeps, notesFileText, type NoteFiles, type NotesStoreDeps } from '../../web/src/notes/notesStore';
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

/** 10,000 notes of 600 bytes of HTML, 100 of them with a 60 KB picture: about 16 MB of JSON. */
export function makeNotes(): NoteRecord[] {
  const picture = `<img src="data:image/jpeg;base64,${'A'.repeat(60 * 1024)}">`;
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

function memoryFiles(text: string): NoteFiles {
  const files = new Map([['notes_bench.json', text]]);
  return {
    exists: async (path) => path === '' || files.has(path),
    mkdir: async () => {},
    readTextFile: async (path) => files.get(path)!,
    writeTextFile: async (path, data) => void files.set(path, data),
  };
}

function percentile(samples: number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

export interface NotesFigures {
  jsonMB: number;
  loadMs: number;
  listsMedianMs: number;
  listsP99Ms: number;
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
  for (const context of contexts) {
    started = performance.now();
    const space = selectSpaceNotes(list, null);
    selectVisible(space, context, false);
    selectHiddenContext(space, context);
    lists.push(performance.now() - started);
  }

  const updates: number[] = [];
  for (let i = 0; i < 200; i++) {
    started = performance.now();
    store.updateNote(`note-${(i * 37) % NOTE_COUNT}`, { content: `<p>typed ${i}</p>` });
    updates.push(performance.now() - started);
  }

  // The first save writes out every note; a save after a keystroke is the one that repeats.
  await store.flush();
  store.updateNote('note-5', { content: '<p>one more keystroke</p>' });
  // The page thread's share of a save: the list's text and its size check, without the write.
  started = performance.now();
  notesFileText(store.getState().notes);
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
    updateMedianMs: percentile(updates, 50),
    savePageThreadMs,
    saveWholeMs,
    merge2000Ms: merge2000.whole,
    merge10000Ms: merge10000.whole,
    readRemote10000Ms: merge10000.read,
  };
}

/** The notes file the real program's bench run loads. */
export function benchFileText(): string {
  return JSON.stringify(makeNotes());
}

