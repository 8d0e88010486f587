import type { CloudStore, DocumentPath, SyncDocument } from '../sync/cloudStore';
import { mergePayload } from '../sync/syncMerge';
import { keepAside, openChannel, withLock, type DeviceFiles } from './deviceFiles';

// The copies of each account's collections kept on this machine, for a build without the cloud
// service: one file per account and collection in the data folder, with the cloud's merge rule
// and its size limit, so that nothing grows here that the cloud would refuse. Every write reaches
// the listeners of this page at once and those of the other pages of our origin by a broadcast.

const COLLECTIONS = new Set(['notes', 'settings', 'dictionary']);
const ACCOUNT_ID = /^[A-Za-z0-9_-]{1,128}$/;
/** The cloud refuses documents over 1 MiB. */
export const MAX_DOCUMENT_BYTES = 1_048_576;
const CHANNEL = 'pivra-device-copies';

export const COPY_TOO_LARGE = (bytes: number) =>
  `The copy is too large: ${bytes.toLocaleString('en-US')} bytes, over the 1 MiB (1,048,576 bytes) a cloud document may hold.`;

/** The copy's file: "users/<account>/sync/<collection>" becomes "device/copies/<account>/<collection>.json". */
export function copyFile(path: DocumentPath): string {
  const [users, uid, sync, collection] = path;
  if (path.length !== 4 || users !== 'users' || sync !== 'sync' || !ACCOUNT_ID.test(uid) || !COLLECTIONS.has(collection)) {
    throw new Error(`No copy is kept for ${path.join('/')}.`);
  }
  return `device/copies/${uid}/${collection}.json`;
}

function parseCopy(text: string): SyncDocument | null {
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || !('payload' in value)) return null;
    const { payload, updatedAt, deletedIds } = value as { payload: unknown; updatedAt?: unknown; deletedIds?: unknown };
    const document: SyncDocument = { payload, updatedAt: typeof updatedAt === 'number' ? updatedAt : null };
    if (typeof deletedIds === 'object' && deletedIds !== null && !Array.isArray(deletedIds)) {
      const times = Object.entries(deletedIds).filter((entry): entry is [string, number] => Number.isFinite(entry[1]));
      document.deletedIds = Object.fromEntries(times);
    }
    return document;
  } catch {
    return null;
  }
}

interface Listener {
  file: string;
  onChange: (document: SyncDocument | null) => void;
  onError: (error: unknown) => void;
  /** Set once a write has reached it, so a slower first read cannot bring back an older copy. */
  told?: boolean;
}

export interface DeviceCloudStore extends CloudStore {
  /** Stops listening to the other pages. */
  close(): void;
}

export function createDeviceCloudStore(files: DeviceFiles): DeviceCloudStore {
  const listeners = new Set<Listener>();
  const keptAside = new Set<string>();
  const channel = openChannel(CHANNEL);

  /** The copy in its file; a file that does not parse counts as no copy and is kept aside first. */
  const read = async (file: string): Promise<SyncDocument | null> => {
    const text = await files.read(file);
    if (text === null) return null;
    const document = parseCopy(text);
    if (document) return document;
    const seen = `${file}\n${text}`;
    if (!keptAside.has(seen)) {
      await keepAside(files, file, text);
      keptAside.add(seen);
    }
    return null;
  };

  const tell = (file: string, document: SyncDocument | null) => {
    for (const listener of [...listeners]) {
      if (listener.file !== file || !listeners.has(listener)) continue;
      listener.told = true;
      listener.onChange(structuredClone(document));
    }
  };

  const refresh = (file: string) => {
    if (![...listeners].some((l) => l.file === file)) return;
    read(file).then(
      (document) => tell(file, document),
      (error) => {
        for (const listener of [...listeners]) {
          if (listener.file !== file) continue;
          listeners.delete(listener);
          listener.onError(error);
        }
      },
    );
  };

  /** Writes what `make` answers for the stored copy, under the copy's lock, and tells the listeners. */
  const write = async (path: DocumentPath, make: (stored: SyncDocument | null) => Omit<SyncDocument, 'updatedAt'>) => {
    const file = copyFile(path);
    const written = await withLock(`pivra-device-copy:${file}`, async () => {
      const document: SyncDocument = { ...make(await read(file)), updatedAt: Date.now() };
      const text = JSON.stringify(document);
      const bytes = new TextEncoder().encode(text).length;
      if (bytes > MAX_DOCUMENT_BYTES) throw new Error(COPY_TOO_LARGE(bytes));
      await files.write(file, text);
      return document;
    });
    tell(file, written);
    channel?.postMessage(file);
    return structuredClone(written);
  };

  if (channel) {
    channel.onmessage = (event: MessageEvent) => {
      if (typeof event.data === 'string') refresh(event.data);
    };
  }

  return {
    onThisDevice: true,
    async mergeSyncDocument(path, payload) {
      await write(path, (stored) => ({ ...stored, payload: mergePayload(stored?.payload, payload) }));
    },
    async transactSyncDocument(path, update) {
      // The lock holds every other writer of this copy, of any page, off from the read to the
      // write, so what `update` saw is what it replaces.
      return write(path, (stored) => ({ payload: null, ...stored, ...structuredClone(update(structuredClone(stored))) }));
    },
    async readSyncDocument(path) {
      return read(copyFile(path));
    },
    listenSyncDocument(path, onChange, onError) {
      let file: string;
      try {
        file = copyFile(path);
      } catch (error) {
        queueMicrotask(() => onError(error));
        return () => {};
      }
      const listener: Listener = { file, onChange, onError };
      listeners.add(listener);
      read(file).then(
        (document) => {
          if (listeners.has(listener) && !listener.told) onChange(document);
        },
        (error) => {
          if (listeners.delete(listener)) onError(error);
        },
      );
      return () => {
        listeners.delete(listener);
      };
    },
    close() {
      channel?.close();
    },
  };
}
