import { hostFiles, registerFlushHook } from '../bridge';
import { sendWindowEvent, type ToastDetail } from '../foundation/storage';
import {
  pushSyncDoc,
  subscribeSyncDoc,
  type PushOptions,
  type PushOutcome,
  type SyncDocument,
  type SyncMerge,
} from '../foundation/sync/cloudSync';
import type { NotePatch, NoteRecord } from '../foundation/types';
import { createNewNote } from '../foundation/utils';
import { applyPatch } from './limits';
import {
  listChanged,
  mergeForPush,
  mergePeer,
  mergeSnapshot,
  readRemoteNotes,
  unionDeleted,
  type DeletedIds,
} from './merge';
import { parseNotesFile, repairRecords } from './records';

// The notes of one account on this device: the notes file is the truth here, the cloud copy is
// merged in and out. One store serves one user id for its whole life; a change of user makes a
// new store, and the old one first writes what it still had pending into its own file.

export const SAVE_DELAY_MS = 500;
/** After a failed save (a full disk, a folder that cannot be written), the next tries. */
export const SAVE_RETRY_DELAYS_MS = [2_000, 5_000, 15_000, 30_000, 60_000];
/** The database refuses documents over 1 MiB; the notes stay on this device above this size. */
export const CLOUD_LIMIT_BYTES = 1_000_000;
const NOTES_CHANNEL = 'pivra-notes';
const Z_INDEX_WRAP = 1_000_000;

/** The files of the application's local data folder, by path relative to it ("" is the folder). */
export interface NoteFiles {
  exists(path: string): Promise<boolean>;
  mkdir(path: string): Promise<void>;
  readTextFile(path: string): Promise<string>;
  /** Replaces the file with `text`, or with the texts joined. */
  writeTextFile(path: string, text: FileText): Promise<void>;
}

/** A file's text, or texts that make it joined. */
export type FileText = string | readonly string[];

/** The slice of local storage the store keeps its deletions in. */
export interface NoteKeyValue {
  read(key: string): string | null;
  write(key: string, value: string): void;
}

/** Another page of ours, on the same origin, that saves the same notes file. */
export interface NotesChannel {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  removeEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  close?(): void;
}

export interface NotesStoreDeps {
  files: NoteFiles;
  storage: NoteKeyValue;
  isOnline(): boolean;
  push(list: NoteRecord[], options: PushOptions): Promise<PushOutcome>;
  subscribe(callback: (document: SyncDocument | null) => void): () => void;
  toast(detail: ToastDetail): void;
  channel: NotesChannel | null;
  registerFlushHook(hook: () => unknown): () => void;
  /** Window events that concern the store: "online" and "pagehide". */
  listenWindow(type: 'online' | 'pagehide', listener: () => void): () => void;
}

export interface NotesState {
  notes: NoteRecord[];
  isLoaded: boolean;
  /** The file could not be read: nothing is written or pushed until a later load reads it. */
  readOnly: boolean;
  /** Changes the notes file does not hold, because writing (or reading) it failed; else null. */
  unsaved: UnsavedNotes | null;
}

export interface UnsavedNotes {
  /** Why the last try failed, as the file service said it. */
  reason: string;
  /** The program was asked to end while these changes were unsaved, and was held back once. */
  quitHeld: boolean;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export type AddNoteExtra = Partial<Pick<NoteRecord, 'content' | 'x' | 'y' | 'contextBinding' | 'suggestedBindings'>>;

function fileBaseDirectory(): { baseDir?: string } {
  const baseDir = hostFiles.BaseDirectory.AppLocalData;
  return baseDir ? { baseDir } : {};
}

const hostNoteFiles: NoteFiles = {
  exists: (path) => hostFiles.exists(path, fileBaseDirectory()),
  mkdir: (path) => hostFiles.mkdir(path, { ...fileBaseDirectory(), recursive: true }),
  readTextFile: (path) => hostFiles.readTextFile(path, fileBaseDirectory()),
  writeTextFile: (path, text) => hostFiles.writeTextFile(path, text, fileBaseDirectory()),
};

const localKeyValue: NoteKeyValue = {
  read(key) {
    try {
      return localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  write(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (error) {
      // The same ids also go to a file of the data folder, which a full storage does not stop.
      console.warn('[useNotes] could not store', key, error);
    }
  },
};

export function defaultNotesDeps(): NotesStoreDeps {
  return {
    files: hostNoteFiles,
    storage: localKeyValue,
    isOnline: () => typeof navigator === 'undefined' || navigator.onLine !== false,
    push: (list, options) => pushSyncDoc('notes', list, options),
    subscribe: (callback) => subscribeSyncDoc('notes', callback),
    toast: (detail) => sendWindowEvent('pivra-toast', detail),
    channel: typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(NOTES_CHANNEL),
    registerFlushHook,
    listenWindow(type, listener) {
      window.addEventListener(type, listener);
      return () => window.removeEventListener(type, listener);
    },
  };
}

/** A user id as it may stand in a file name; ids of the sign-in service are already like this. */
function fileSafe(uid: string): string {
  return /^[A-Za-z0-9_-]{1,128}$/.test(uid) ? uid : uid.replace(/[^A-Za-z0-9_-]/g, '_').slice(0, 128) || 'anonymous';
}

// Notes are never changed in place, only replaced, so each one's text and size are worked out once:
// a save after a keystroke then writes out one note anew, not sixteen megabytes. Nor are the texts
// joined here: the host's channel sends them as they are, a part at a time, so a save holds the
// page's thread for the changed note and a walk over the list, whatever the file's size.
const noteTexts = new WeakMap<NoteRecord, { text: string; bytes: number }>();
const encoder = new TextEncoder();

/** The last list written out, its texts and its size: the next save looks up only the notes that changed. */
let lastFile: { notes: readonly NoteRecord[]; texts: string[]; bytes: number } | null = null;

function noteText(note: NoteRecord): { text: string; bytes: number } {
  let entry = noteTexts.get(note);
  if (!entry) {
    const text = JSON.stringify(note);
    entry = { text, bytes: /[\u0080-\uffff]/.test(text) ? encoder.encode(text).length : text.length };
    noteTexts.set(note, entry);
  }
  return entry;
}

/**
 * The notes file (the list as JSON) as texts that make it joined, byte for byte what
 * `JSON.stringify(notes)` gives, and its size in UTF-8 bytes. A list of the same length as the one
 * before (an edit, a move) starts from that one's texts: only the notes that are not the same
 * objects are looked up.
 */
export function notesFileTexts(notes: readonly NoteRecord[]): { texts: string[]; bytes: number } {
  const last = lastFile;
  let texts: string[];
  let bytes: number;
  if (last && last.notes.length === notes.length) {
    texts = last.texts.slice();
    bytes = last.bytes;
    for (let i = 0; i < notes.length; i++) {
      if (notes[i] === last.notes[i]) continue;
      const entry = noteText(notes[i]);
      bytes += entry.bytes - noteText(last.notes[i]).bytes;
      texts[2 * i + 1] = entry.text;
    }
  } else {
    texts = new Array<string>(Math.max(2, 2 * notes.length + 1));
    bytes = 2 + Math.max(0, notes.length - 1);
    texts[0] = '[';
    for (let i = 0; i < notes.length; i++) {
      const entry = noteText(notes[i]);
      texts[2 * i + 1] = entry.text;
      texts[2 * i + 2] = ',';
      bytes += entry.bytes;
    }
    texts[texts.length - 1] = ']';
  }
  // Neither list is changed later: a list of the store is replaced, never changed, and these
  // texts are copied before the next list's are put in.
  lastFile = { notes, texts, bytes };
  return { texts, bytes };
}

let largeBackupToastShown = false;

export class NotesStore {
  readonly uid: string;
  private readonly deps: NotesStoreDeps;
  private readonly fileName: string;
  private readonly deletedFileName: string;
  private readonly deletedKey: string;

  private state: NotesState = { notes: [], isLoaded: false, readOnly: false, unsaved: null };
  private deleted: DeletedIds = {};
  private listeners = new Set<() => void>();
  private generation = 0;
  private active = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private failedSaves = 0;
  /** Changes made to the list, and how many of them the notes file holds. */
  private changes = 0;
  private savedChanges = 0;
  /** Why the file could not be read, while `readOnly`. */
  private loadError = '';
  /** File writes in the order they were asked for. */
  private writes: Promise<void> = Promise.resolve();
  /** A write of the notes file that waits for its turn: later saves join it rather than queue more. */
  private waitingWrite: Promise<{ ok: true; bytes: number } | { ok: false; error: unknown }> | null = null;
  /** Outcomes of writes a save has already followed up (told, pushed): saves that joined it add nothing. */
  private followedUp = new WeakSet<object>();
  /** Another page of ours wrote the notes file since this one last did. */
  private peerWrote = false;
  /** Only confirmations arrived since the last write: the file gets them with the next one. */
  private confirmationsUnwritten = false;
  private stopSubscription: (() => void) | null = null;
  private cleanups: Array<() => void> = [];

  constructor(uid: string, deps: NotesStoreDeps = defaultNotesDeps()) {
    this.uid = uid;
    this.deps = deps;
    const safe = fileSafe(uid);
    this.fileName = `notes_${safe}.json`;
    this.deletedFileName = `deletedNoteIds_${safe}.json`;
    this.deletedKey = `deletedNoteIds_${uid}`;
  }

  // ---- React's view of the store ----------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): NotesState => this.state;

  private setState(next: Partial<NotesState>): void {
    this.state = { ...this.state, ...next };
    for (const listener of this.listeners) listener();
  }

  // ---- Life -------------------------------------------------------------------------------------

  /** Loads the user's notes and starts listening; again after a stop. */
  start(): Promise<void> {
    if (this.active) return Promise.resolve();
    this.active = true;
    const { deps } = this;
    this.cleanups = [
      deps.registerFlushHook(() => this.flushBeforeQuit()),
      deps.listenWindow('pagehide', () => void this.flush()),
      deps.listenWindow('online', () => this.pushUnconfirmed()),
    ];
    const channel = deps.channel;
    if (channel) {
      const onMessage = (event: MessageEvent) => {
        if ((event.data as { uid?: unknown } | null)?.uid === this.uid) this.peerWrote = true;
      };
      channel.addEventListener('message', onMessage);
      this.cleanups.push(() => channel.removeEventListener('message', onMessage));
    }
    return this.load();
  }

  /** Writes a pending save at once, into this user's file, and stops listening. */
  stop(): Promise<string | undefined> {
    if (!this.active) return this.writes.then(() => this.unsavedReason());
    this.active = false;
    this.generation++;
    this.stopSubscription?.();
    this.stopSubscription = null;
    for (const cleanup of this.cleanups) cleanup();
    this.cleanups = [];
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    return this.flush();
  }

  /**
   * Reads the user's file. A load tried again while the file could not be read keeps the notes
   * made meanwhile, and so does the first load for notes made before it ends (a capture at start).
   */
  private async load(): Promise<void> {
    const generation = ++this.generation;
    const retry = this.state.readOnly;
    if (!retry) this.setState({ notes: [], isLoaded: false, readOnly: false });
    const { files } = this.deps;
    let deleted = this.readStoredDeleted();
    try {
      if (!(await files.exists(''))) await files.mkdir('');
      let stored: NoteRecord[] = [];
      if (await files.exists(this.fileName)) {
        const text = await files.readTextFile(this.fileName);
        const parsed = parseNotesFile(text);
        if (!parsed.ok) await this.keepDamagedFile(text, null);
        else {
          stored = parsed.notes;
          if (parsed.unreadable > 0) await this.keepDamagedFile(text, parsed.unreadable);
        }
      }
      deleted = unionDeleted(deleted, await this.readDeletedFile());
      if (generation !== this.generation) return;
      this.deleted = deleted;
      const known = new Set(stored.map((note) => note.id));
      const madeMeanwhile = this.state.notes.filter((note) => !known.has(note.id));
      // A deletion whose save never happened (the program ended first) still counts.
      const notes = [...stored, ...madeMeanwhile].filter((note) => deleted[note.id] === undefined);
      this.setState({ notes, isLoaded: true, readOnly: false });
      this.openSubscription();
      if (this.hasUnsaved()) this.scheduleSave();
    } catch (error) {
      if (generation !== this.generation) return;
      console.error('Failed to load notes:', error);
      this.deleted = deleted;
      this.loadError = `your notes file could not be read (${errorText(error)})`;
      this.setState({ isLoaded: true, readOnly: true });
      if (!retry) {
        this.deps.toast({
          title: 'Notes Not Loaded',
          message: 'Your notes could not be read; nothing is saved over them until they can be.',
          type: 'error',
        });
      }
      if (this.hasUnsaved()) this.saveFailed(this.loadError);
    }
  }

  /**
   * What the next save would change (a file that does not parse, entries that are no note) is
   * copied aside first. Failing to keep the copy fails the load: then nothing may be written over
   * the file.
   */
  private async keepDamagedFile(text: string, unreadable: number | null): Promise<void> {
    const name = `notes_${fileSafe(this.uid)}.corrupt-${Date.now()}.json`;
    await this.deps.files.writeTextFile(name, text);
    const what =
      unreadable === null
        ? 'Your notes file could not be read.'
        : unreadable === 1
          ? 'One entry of your notes file is not a note and was left out.'
          : `${unreadable} entries of your notes file are not notes and were left out.`;
    this.deps.toast({
      title: 'Notes File Damaged',
      message: `${what} A copy of the file was kept as ${name}.`,
      type: 'error',
    });
  }

  private readStoredDeleted(): DeletedIds {
    const deleted: DeletedIds = {};
    const text = this.deps.storage.read(this.deletedKey);
    if (!text) return deleted;
    try {
      const ids: unknown = JSON.parse(text);
      const now = Date.now();
      if (Array.isArray(ids)) for (const id of ids) if (typeof id === 'string') deleted[id] = now;
    } catch {
      // Unreadable: the file beside the notes holds the same ids.
    }
    return deleted;
  }

  private async readDeletedFile(): Promise<DeletedIds> {
    try {
      if (!(await this.deps.files.exists(this.deletedFileName))) return {};
      return readRemoteNotes({ deletedIds: JSON.parse(await this.deps.files.readTextFile(this.deletedFileName)) }).deleted;
    } catch (error) {
      console.warn('[useNotes] could not read the deleted notes file', error);
      return {};
    }
  }

  private openSubscription(): void {
    this.stopSubscription?.();
    this.stopSubscription = null;
    if (!this.active || !this.state.isLoaded || this.state.readOnly || this.uid === 'anonymous') return;
    this.stopSubscription = this.deps.subscribe((document) => this.takeServerCopy(document));
  }

  // ---- Operations -------------------------------------------------------------------------------

  private change(notes: NoteRecord[]): void {
    this.changes++;
    this.setState({ notes });
    this.scheduleSave();
  }

  addNote(color: string, size: { width?: number; height?: number } | undefined, extra: AddNoteExtra | undefined, spaceId: string | null): string {
    const note: NoteRecord = createNewNote(undefined, undefined, color, size);
    if (spaceId) note.spaceId = spaceId;
    for (const [key, value] of Object.entries(extra ?? {})) if (value !== undefined) Object.assign(note, { [key]: value });
    this.change([...this.state.notes, note]);
    return note.id;
  }

  updateNote(id: string, patch: NotePatch): void {
    const outcome = applyPatch(this.state.notes, id, patch, Date.now());
    if (outcome.kind === 'missing' || outcome.kind === 'unchanged') return;
    if (outcome.kind === 'refused') {
      console.warn(outcome.refusal.warning);
      this.deps.toast({ title: 'Limit Reached', message: outcome.refusal.message, type: 'warning' });
      return;
    }
    this.change(outcome.list);
  }

  deleteNote(id: string): void {
    this.recordDeleted([id]);
    this.change(this.state.notes.filter((note) => note.id !== id));
  }

  bringToFront(id: string): void {
    const zIndex = Date.now() % Z_INDEX_WRAP;
    this.change(this.state.notes.map((note) => (note.id === id ? { ...note, zIndex } : note)));
  }

  /** Empties the list; every id is recorded as deleted, so no copy elsewhere brings them back. */
  clearAll(): void {
    this.recordDeleted(this.state.notes.map((note) => note.id));
    this.change([]);
  }

  private recordDeleted(ids: string[]): void {
    const now = Date.now();
    const added: DeletedIds = {};
    for (const id of ids) if (this.deleted[id] === undefined) added[id] = now;
    if (Object.keys(added).length === 0) return;
    this.deleted = unionDeleted(this.deleted, added);
    this.persistDeleted();
    // A fresh subscription delivers the cloud copy again, now read against these deletions.
    this.openSubscription();
  }

  private persistDeleted(): void {
    if (!this.state.isLoaded || this.state.readOnly) return;
    this.deps.storage.write(this.deletedKey, JSON.stringify(Object.keys(this.deleted)));
    const text = JSON.stringify(this.deleted);
    this.queueWrite(this.deletedFileName, () => text).catch((error) =>
      console.warn('[useNotes] could not write the deleted notes file', error),
    );
  }

  // ---- Saving -----------------------------------------------------------------------------------

  private scheduleSave(): void {
    if (!this.state.isLoaded) return;
    if (this.state.readOnly) {
      // Nothing may be written over a file that was not read: the change waits for a load that reads it.
      if (this.hasUnsaved()) this.saveFailed(this.loadError);
      return;
    }
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.save(), SAVE_DELAY_MS);
  }

  private hasUnsaved(): boolean {
    return this.changes > this.savedChanges;
  }

  private unsavedReason(): string | undefined {
    if (!this.hasUnsaved()) return undefined;
    return `Your notes are not saved: ${this.state.unsaved?.reason ?? 'they are still being written'}.`;
  }

  /** Saves now what a failed save left unsaved, instead of waiting for the next try. */
  retrySave(): void {
    if (!this.state.isLoaded || !this.hasUnsaved()) return;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    void this.save();
  }

  /**
   * A pending save written at once; answers when every write asked for so far is done, with why
   * changes are still not in the file, or nothing when they all are.
   */
  async flush(): Promise<string | undefined> {
    if (this.timer !== null || (this.state.isLoaded && this.hasUnsaved())) await this.save();
    else if (this.confirmationsUnwritten && this.state.isLoaded && !this.state.readOnly) this.writeMerged();
    await this.writes;
    return this.unsavedReason();
  }

  /** The shell's last call before the program ends: it holds the quit back once while changes are unsaved. */
  private async flushBeforeQuit(): Promise<string | undefined> {
    const reason = await this.flush();
    if (reason && this.state.unsaved) this.setState({ unsaved: { ...this.state.unsaved, quitHeld: true } });
    return reason;
  }

  private writeMerged(): void {
    this.confirmationsUnwritten = false;
    void this.writeNotesFile().then((outcome) => {
      if (outcome.ok) return;
      // The merged notes are in the cloud copy; the next write takes them into the file.
      console.error('Failed to save merged notes to local file', outcome.error);
      this.confirmationsUnwritten = true;
    });
  }

  /**
   * Writes the list as it is when its turn comes; answers whether the file now holds it. Saves
   * asked for while a write waits for its turn are that write: it takes every change made until
   * it starts, so a slow disk gets one write after the one under way, never a queue of them.
   */
  private writeNotesFile(): Promise<{ ok: true; bytes: number } | { ok: false; error: unknown }> {
    this.waitingWrite ??= this.writeNotesFileNow();
    return this.waitingWrite;
  }

  private async writeNotesFileNow(): Promise<{ ok: true; bytes: number } | { ok: false; error: unknown }> {
    let written = { texts: [] as string[], bytes: 0 };
    let upTo = 0;
    try {
      await this.queueWrite(this.fileName, () => {
        this.waitingWrite = null;
        upTo = this.changes;
        written = notesFileTexts(this.state.notes);
        return written.texts;
      });
    } catch (error) {
      return { ok: false, error };
    }
    this.savedChanges = Math.max(this.savedChanges, upTo);
    if (!this.hasUnsaved()) {
      this.failedSaves = 0;
      if (this.retryTimer !== null) clearTimeout(this.retryTimer);
      this.retryTimer = null;
      if (this.state.unsaved) this.setState({ unsaved: null });
    }
    return { ok: true, bytes: written.bytes };
  }

  /** The changes stay in memory, the user is told why they are not saved, and saving is tried again. */
  private saveFailed(reason: string): void {
    this.failedSaves++;
    if (this.state.unsaved?.reason !== reason) {
      this.setState({ unsaved: { reason, quitHeld: this.state.unsaved?.quitHeld ?? false } });
    }
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    const delay = SAVE_RETRY_DELAYS_MS[Math.min(this.failedSaves, SAVE_RETRY_DELAYS_MS.length) - 1];
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.save();
    }, delay);
  }

  /** Runs after the writes before it; a failed write does not stop the ones after it. */
  private queueWrite(path: string, text: () => FileText): Promise<void> {
    const run = this.writes.then(() => this.deps.files.writeTextFile(path, text()));
    this.writes = run.catch(() => {});
    return run;
  }

  private async save(): Promise<void> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (!this.state.isLoaded) return;
    // The file could not be read: read it again, keeping what was made meanwhile; a load that
    // succeeds saves those changes in turn.
    if (this.state.readOnly) return this.active ? this.load() : undefined;
    // Another page of ours saved meanwhile (a reload overlapping a save): take its notes in first.
    if (this.peerWrote) await this.takePeerFile();
    this.confirmationsUnwritten = false;
    const outcome = await this.writeNotesFile();
    if (this.followedUp.has(outcome)) return;
    this.followedUp.add(outcome);
    if (!outcome.ok) {
      console.error('Failed to save notes:', outcome.error);
      this.saveFailed(errorText(outcome.error));
      return;
    }
    this.deps.channel?.postMessage({ uid: this.uid });
    sendWindowEvent('pivra-notes-saved');
    await this.pushList(outcome.bytes);
  }

  private async takePeerFile(): Promise<void> {
    this.peerWrote = false;
    try {
      const parsed = parseNotesFile(await this.deps.files.readTextFile(this.fileName));
      if (!parsed.ok) return;
      const merged = mergePeer(this.state.notes, parsed.notes, this.deleted);
      if (listChanged(this.state.notes, merged)) this.setState({ notes: merged });
    } catch (error) {
      console.warn('[useNotes] could not read the notes another page saved', error);
    }
  }

  // ---- The cloud --------------------------------------------------------------------------------

  /** Builds the cloud copy a push writes from the stored one and the pushed list. */
  readonly merge: SyncMerge = (current, data) => {
    const { notes, deleted } = mergeForPush(readRemoteNotes(current), repairRecords(data), this.deleted);
    return { payload: notes, deletedIds: deleted };
  };

  private async pushList(bytes: number): Promise<void> {
    if (bytes > CLOUD_LIMIT_BYTES) {
      const message = `Your notes are too large for the cloud backup (${(bytes / 1_000_000).toFixed(1)} MB of 1 MB). Remove pictures or attachments from some notes; they stay saved on this device.`;
      sendWindowEvent('pivra-sync-status', { collection: 'notes', status: 'error', message, error: message });
      if (!largeBackupToastShown) {
        largeBackupToastShown = true;
        this.deps.toast({ title: 'Cloud Backup Paused', message, type: 'warning' });
      }
      return;
    }
    const outcome = await this.deps.push(this.state.notes, { merge: this.merge, uid: this.uid });
    if (outcome.status === 'synced' && outcome.document) this.takeServerCopy(outcome.document);
  }

  /** Back online: what the cloud has not confirmed goes up once. */
  private pushUnconfirmed(): void {
    if (!this.state.isLoaded || this.state.readOnly || this.uid === 'anonymous') return;
    if (!this.state.notes.some((note) => note.synced !== true)) return;
    void this.pushList(notesFileTexts(this.state.notes).bytes);
  }

  /** A copy from the server (a snapshot, or what a push wrote): merged in, never pushed back as such. */
  takeServerCopy(document: SyncDocument | null): void {
    if (!this.active || !this.state.isLoaded || !document || document.payload === undefined || document.payload === null) return;
    const before = this.state.notes;
    const result = mergeSnapshot(before, readRemoteNotes(document), this.deleted);
    if (result.deleted !== this.deleted) {
      this.deleted = result.deleted;
      this.persistDeleted();
    }
    if (!result.changed) return;
    this.setState({ notes: result.list });
    if (this.state.readOnly) return;
    // Notes the cloud lacks (a conflict copy, one it lost) go up with the next save.
    if (result.list.some((note) => note.synced !== true)) this.scheduleSave();
    if (this.timer !== null) return;
    // Confirmations alone wait for the next write (or the flush at the end); notes that changed
    // are written at once.
    if (listChanged(before, result.list, false)) this.writeMerged();
    else this.confirmationsUnwritten = true;
  }
}
