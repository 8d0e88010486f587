import type { CloudStore, DocumentPath, SyncDocument } from '../foundation/sync/cloudStore';
import { mergePayload } from '../foundation/sync/syncMerge';

// A cloud store in memory, for tests: the database's merge rules and snapshots without a network.
// Writes and reads can be held up or failed through their hooks.

export interface MemoryCloudStore extends CloudStore {
  /** Documents by their path joined with "/". */
  documents: Map<string, SyncDocument>;
  /** Runs before every write; throw (or reject) to fail it, or wait to delay it. */
  beforeWrite?: (path: DocumentPath) => void | Promise<void>;
  /**
   * Runs inside a read-modify-write between its read and its write: another write made here
   * makes the transaction read and update again, as the database does.
   */
  betweenReadAndWrite?: (path: DocumentPath) => void | Promise<void>;
  /** Runs before every read; throw (or reject) to fail it, or wait to delay it. */
  beforeRead?: (path: DocumentPath) => void | Promise<void>;
  /** Sends a listening failure to every listener, which ends them, as the database does. */
  failListeners(error: unknown): void;
  readonly writes: number;
  readonly reads: number;
}

interface Listener {
  key: string;
  onChange: (document: SyncDocument | null) => void;
  onError: (error: unknown) => void;
}

export function createMemoryCloudStore(): MemoryCloudStore {
  const documents = new Map<string, SyncDocument>();
  const listeners = new Set<Listener>();
  let writes = 0;
  let reads = 0;
  // Each write gives its document a new version, so a transaction can tell it read a stale one.
  const versions = new Map<string, number>();

  const notify = (key: string) => {
    for (const listener of listeners) if (listener.key === key) listener.onChange(snapshotOf(key));
  };

  const snapshotOf = (key: string) => {
    const document = documents.get(key);
    return document ? structuredClone(document) : null;
  };

  const store: MemoryCloudStore = {
    documents,
    get writes() {
      return writes;
    },
    get reads() {
      return reads;
    },
    async mergeSyncDocument(path, payload) {
      await store.beforeWrite?.(path);
      writes++;
      const key = path.join('/');
      documents.set(key, {
        ...documents.get(key),
        payload: mergePayload(documents.get(key)?.payload, payload),
        updatedAt: Date.now(),
      });
      versions.set(key, (versions.get(key) ?? 0) + 1);
      notify(key);
    },
    async transactSyncDocument(path, update) {
      const key = path.join('/');
      for (let attempt = 0; attempt < 5; attempt++) {
        await store.beforeRead?.(path);
        reads++;
        const version = versions.get(key) ?? 0;
        const fields = update(snapshotOf(key));
        await store.betweenReadAndWrite?.(path);
        await store.beforeWrite?.(path);
        if ((versions.get(key) ?? 0) !== version) continue;
        writes++;
        const written: SyncDocument = { payload: null, ...documents.get(key), ...structuredClone(fields), updatedAt: Date.now() };
        documents.set(key, written);
        versions.set(key, version + 1);
        notify(key);
        return { ...structuredClone(written), updatedAt: null };
      }
      throw new Error('the document kept changing during the transaction');
    },
    async readSyncDocument(path) {
      await store.beforeRead?.(path);
      reads++;
      return snapshotOf(path.join('/'));
    },
    listenSyncDocument(path, onChange, onError) {
      const listener: Listener = { key: path.join('/'), onChange, onError };
      listeners.add(listener);
      // The first call, with the current state, comes after the caller has its stop function.
      queueMicrotask(() => {
        if (listeners.has(listener)) onChange(snapshotOf(listener.key));
      });
      return () => listeners.delete(listener);
    },
    failListeners(error) {
      for (const listener of [...listeners]) {
        listeners.delete(listener);
        listener.onError(error);
      }
    },
  };
  return store;
}
