import { configuredCloudStore } from '../cloudMode';

// Every database call of the cloud sync goes through one CloudStore, so the sync can be tested
// over an in-memory store and the database can change without touching the stores that sync.

/** Path segments of a document: "users", the user id, "sync", the collection. */
export type DocumentPath = readonly string[];

/** The cloud copy of one collection. */
export interface SyncDocument<T = unknown> {
  payload: T;
  /** The server's time of the last push, in epoch milliseconds; null until the server has set it. */
  updatedAt: number | null;
  /** For a list that merges on push: ids of removed items with the time of removal (epoch ms). */
  deletedIds?: Record<string, number>;
}

/** Fields a read-modify-write puts into a document; each replaces the stored field whole. */
export type SyncDocumentFields = Partial<Omit<SyncDocument, 'updatedAt'>>;

export interface CloudStore {
  /** The copies are kept on this machine: no network is needed to reach them. */
  readonly onThisDevice?: boolean;
  /**
   * Merges {payload, updatedAt: the server's time} into the document: a list payload replaces the
   * stored one whole, an object payload is merged member by member.
   */
  mergeSyncDocument(path: DocumentPath, payload: unknown): Promise<void>;
  /**
   * Reads the document and writes the fields that `update` answers for what it read, in one
   * transaction: when the document changed in between, it is read and updated again. The answered
   * fields replace the stored ones whole, other fields keep their values, and updatedAt becomes
   * the server's time. Answers the document as written (updatedAt null: the server sets it).
   */
  transactSyncDocument(
    path: DocumentPath,
    update: (current: SyncDocument | null) => SyncDocumentFields,
  ): Promise<SyncDocument>;
  /** The document, or null when it does not exist; rejects when it cannot be read. */
  readSyncDocument(path: DocumentPath): Promise<SyncDocument | null>;
  /**
   * Calls back with the document (null when it does not exist) now and on every change, until
   * the answered function is called; a listening failure calls onError and ends the listening.
   */
  listenSyncDocument(
    path: DocumentPath,
    onChange: (document: SyncDocument | null) => void,
    onError: (error: unknown) => void,
  ): () => void;
}

let activeStore: CloudStore | null = configuredCloudStore;

/** The store in use. */
export function getCloudStore(): CloudStore | null {
  return activeStore;
}

/** Replaces the store (tests and local stand-ins); undefined goes back to the configured one. */
export function setCloudStore(store: CloudStore | null | undefined): void {
  activeStore = store === undefined ? configuredCloudStore : store;
}
