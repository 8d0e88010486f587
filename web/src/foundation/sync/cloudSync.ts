import { currentIdentity } from '../identity';
import { isInSettingsCopy, readUserValue, sendWindowEvent, USER_KEYS, writeUserValue, type SyncStatus } from '../storage';
import { sanitizeForFirestore } from '../utils';
import {
  getCloudStore,
  type CloudStore,
  type DocumentPath,
  type SyncDocument,
  type SyncDocumentFields,
} from './cloudStore';
import { reloadPage } from './pageReload';

// The cloud copy of the signed-in user's stores: one document per collection under the user's
// id. The copy is a backup and a channel between the user's devices, not a source of truth: each
// device keeps working on its local stores, which decide when to push and how to merge what
// arrives. Every push reports itself through "pivra-sync-status" and never throws.

export type SyncCollection = 'notes' | 'settings' | 'dictionary';
export type { SyncDocument, SyncDocumentFields };

const LOG = '[Firebase Sync]';
export const PUSH_TIMEOUT_MS = 30_000;
/** The database refuses documents over 1 MiB; a payload this long is getting close. */
const SIZE_WARNING_CHARS = 900_000;
/** Wait after bringing the cloud settings to this device before the page starts again with them. */
const RESTART_DELAY_MS = 1_500;

const OFFLINE_MESSAGE = 'Offline: Changes will sync when connection is restored';
const TIMEOUT_TEXT =
  'Connection timed out (30s). Your network or the Cloud region (africa-south1) is responding too slowly.';
const PERMISSION_TEXT = 'Permission denied. Please check your cloud configuration.';

function documentPath(uid: string, collection: SyncCollection): DocumentPath {
  return ['users', uid, 'sync', collection];
}

function reportStatus(status: SyncStatus): void {
  sendWindowEvent('pivra-sync-status', status);
}

class PushTimeout extends Error {}

function failureText(error: unknown): string {
  if (error instanceof PushTimeout) return TIMEOUT_TEXT;
  if ((error as { code?: unknown } | null)?.code === 'permission-denied') return PERMISSION_TEXT;
  return error instanceof Error ? error.message : String(error);
}

// ---- The settings of a device's first start ---------------------------------------------------
//
// On an account's first start on a device, every provider stores its defaults, and the settings
// copy holds every stored entry of the account. Pushed as they are, those defaults would replace
// the settings the account keeps in the cloud before the user could restore them. So the first
// settings push of a device for an account reads the cloud copy first: when there is one, the
// device takes it over (as a restore does) and starts again with it, and pushes nothing; when
// there is none, this device's settings become the account's copy. Either way the device is
// then linked, and later pushes go straight up.

/** Accounts whose cloud settings this page has taken over and is restarting with: how many entries. */
const adoptedAccounts = new Map<string, number>();

function isLinked(uid: string): boolean {
  return readUserValue(USER_KEYS.cloudSettingsLinked, uid) === 'true';
}

/**
 * Writes the account's entries of a settings copy into local storage: every text value whose key
 * ends in "_" and the user's id, except the keys that have a cloud document of their own (an
 * older copy may still carry them, and would replace newer words). Answers how many were written.
 */
export function writeSettingsCopy(uid: string, payload: unknown): number {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return 0;
  let written = 0;
  for (const [key, value] of Object.entries(payload)) {
    if (!isInSettingsCopy(key, uid) || typeof value !== 'string') continue;
    try {
      localStorage.setItem(key, value);
      written++;
    } catch (error) {
      console.warn(LOG, 'could not store', key, error);
    }
  }
  return written;
}

function holdsSettingsOf(document: SyncDocument | null, uid: string): boolean {
  const payload = document?.payload;
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return false;
  return Object.entries(payload).some(([key, value]) => key.endsWith(`_${uid}`) && typeof value === 'string');
}

/** What a push ends in: written, or (a device's first settings push) the cloud copy taken over. */
type WriteOutcome = { kind: 'written'; document?: SyncDocument } | { kind: 'adopted'; entries: number };

async function firstSettingsPush(store: CloudStore, uid: string, gaveUp: () => boolean): Promise<WriteOutcome | null> {
  const existing = await store.readSyncDocument(documentPath(uid, 'settings'));
  // The push was already reported as timed out: neither write nor take over anything now.
  if (gaveUp()) throw new PushTimeout();
  // Another push of this page may have decided while this one was reading.
  const adoptedEarlier = adoptedAccounts.get(uid);
  if (adoptedEarlier !== undefined) return { kind: 'adopted', entries: adoptedEarlier };
  if (isLinked(uid) || !holdsSettingsOf(existing, uid)) {
    writeUserValue(USER_KEYS.cloudSettingsLinked, uid, 'true');
    return null;
  }

  const entries = writeSettingsCopy(uid, existing!.payload);
  adoptedAccounts.set(uid, entries);
  writeUserValue(USER_KEYS.cloudSettingsLinked, uid, 'true');
  sendWindowEvent('pivra-toast', {
    title: 'Settings Restored',
    message: 'This device now uses the settings from your cloud backup. Restarting...',
    type: 'info',
    skipHistory: true,
  });
  setTimeout(reloadPage, RESTART_DELAY_MS);
  return { kind: 'adopted', entries };
}

// ---- Push, pull, subscribe ---------------------------------------------------------------------

async function pushOnce(collection: SyncCollection, data: unknown, options: PushOptions): Promise<PushOutcome> {
  const identity = currentIdentity();
  const store = getCloudStore();
  if (!identity || !store) {
    console.warn(`Sync skipped for ${collection}: No user or db found.`);
    return { status: 'skipped' };
  }
  const { uid } = identity;
  // A push made for one account (a save that was pending at a sign-out) never reaches another's.
  if (options.uid !== undefined && options.uid !== uid) {
    console.warn(`Sync skipped for ${collection}: the data belongs to another account.`);
    return { status: 'skipped' };
  }
  const { merge } = options;

  reportStatus({ collection, status: 'syncing', message: `Backing up ${collection}...` });

  const count = Array.isArray(data) ? data.length : 1;
  const size = (JSON.stringify(data) ?? '').length;
  const sizeKb = (size / 1024).toFixed(1);
  console.log(`${LOG} Starting sync for ${collection} (${count} items, ~${sizeKb}KB) using Firestore Lite...`);
  if (size > SIZE_WARNING_CHARS) {
    console.warn(`${LOG} Payload for ${collection} is dangerously close to 1MB limit! Size: ${sizeKb}KB`);
  }

  if (!store.onThisDevice && typeof navigator !== 'undefined' && navigator.onLine === false) {
    console.log(`${LOG} Device appears to be offline. Sync deferred for ${collection}.`);
    reportStatus({ collection, status: 'error', message: OFFLINE_MESSAGE });
    return { status: 'offline' };
  }

  const started = Date.now();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timedOut = false;
  const work = (async (): Promise<WriteOutcome> => {
    if (collection === 'settings' && !isLinked(uid)) {
      const adopted = await firstSettingsPush(store, uid, () => timedOut);
      if (adopted) return adopted;
    }
    const path = documentPath(uid, collection);
    if (merge) {
      const document = await store.transactSyncDocument(path, (current) => sanitizeForFirestore(merge(current, data)));
      return { kind: 'written', document };
    }
    await store.mergeSyncDocument(path, sanitizeForFirestore(data));
    return { kind: 'written' };
  })();
  // A write the timer gave up on may still finish later; its outcome is no longer reported.
  work.catch(() => {});
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      reject(new PushTimeout());
    }, PUSH_TIMEOUT_MS);
  });

  try {
    const outcome = await Promise.race([work, timeout]);
    if (outcome.kind === 'written') {
      console.log(`${LOG} Successfully synced ${collection} via REST in ${Date.now() - started}ms`);
      reportStatus({
        collection,
        status: 'synced',
        message: `Cloud backup complete for ${collection}.`,
        count,
        timestamp: Date.now(),
      });
      return { status: 'synced', document: outcome.document };
    } else {
      console.log(`${LOG} Took over the cloud copy of ${collection} on this device instead of replacing it.`);
      reportStatus({
        collection,
        status: 'synced',
        message: `Restored ${collection} from the cloud backup.`,
        count: outcome.entries,
        timestamp: Date.now(),
      });
      return { status: 'synced' };
    }
  } catch (error) {
    console.error(`${LOG} Error syncing ${collection}:`, error);
    const text = failureText(error);
    reportStatus({ collection, status: 'error', message: `Sync failed for ${collection}: ${text}`, error: text });
    return { status: 'error', error: text };
  } finally {
    clearTimeout(timer);
  }
}

/**
 * How a collection whose copies merge builds the document a push writes: from the stored document
 * (null when there is none) and the pushed data, inside one read-modify-write.
 */
export type SyncMerge = (current: SyncDocument | null, data: unknown) => SyncDocumentFields;

/** What a push ended in; `document` is what a merging push wrote. */
export type PushOutcome =
  | { status: 'skipped' }
  | { status: 'offline' }
  | { status: 'synced'; document?: SyncDocument }
  | { status: 'error'; error: string };

export interface PushOptions {
  /** Merge with the stored copy instead of replacing it; the collection's registered merge by default. */
  merge?: SyncMerge;
  /** The account the data belongs to; the push is skipped when another one is signed in. */
  uid?: string;
}

const registeredMerges = new Map<SyncCollection, SyncMerge>();

/**
 * Makes every push of the collection, whoever makes it, merge with the stored copy. Answers the
 * function that takes the registration back (only while it is still this one).
 */
export function registerSyncMerge(collection: SyncCollection, merge: SyncMerge): () => void {
  registeredMerges.set(collection, merge);
  return () => {
    if (registeredMerges.get(collection) === merge) registeredMerges.delete(collection);
  };
}

interface PushLane {
  running: boolean;
  next: { collection: SyncCollection; data: unknown; options: PushOptions; waiters: Array<(o: PushOutcome) => void> } | null;
}

// Merging pushes run one at a time per merge: while one is out, later ones wait, and only the
// newest data of those goes up next; each caller hears the outcome of the push that carried it.
const lanes = new WeakMap<SyncMerge, PushLane>();

async function drainLane(lane: PushLane): Promise<void> {
  while (lane.next) {
    const { collection, data, options, waiters } = lane.next;
    lane.next = null;
    const outcome = await pushOnce(collection, data, options);
    for (const waiter of waiters) waiter(outcome);
  }
  lane.running = false;
}

/**
 * Pushes a collection's whole data as its cloud document. A collection with a merge (given, or
 * registered) merges with the stored copy in one transaction instead of replacing it. Never
 * throws; answers the outcome, which is also reported through "pivra-sync-status".
 */
export function pushSyncDoc(collection: SyncCollection, data: unknown, options: PushOptions = {}): Promise<PushOutcome> {
  const merge = options.merge ?? registeredMerges.get(collection);
  if (!merge) return pushOnce(collection, data, options);
  const resolved = { ...options, merge };
  let lane = lanes.get(merge);
  if (!lane) {
    lane = { running: false, next: null };
    lanes.set(merge, lane);
  }
  return new Promise((resolve) => {
    const waiting = lane.next;
    if (waiting) {
      waiting.data = data;
      waiting.options = resolved;
      waiting.waiters.push(resolve);
    } else {
      lane.next = { collection, data, options: resolved, waiters: [resolve] };
    }
    if (!lane.running) {
      lane.running = true;
      void drainLane(lane);
    }
  });
}

/**
 * The collection's cloud document once; null when signed out, not configured or missing. A read
 * that fails rejects, for callers that must not take a failure for a missing copy.
 */
export async function fetchSyncDoc<T = unknown>(collection: SyncCollection): Promise<SyncDocument<T> | null> {
  const identity = currentIdentity();
  const store = getCloudStore();
  if (!identity || !store) return null;
  return (await store.readSyncDocument(documentPath(identity.uid, collection))) as SyncDocument<T> | null;
}

/** The collection's cloud document once; null when signed out, not configured, missing or unreadable. */
export async function pullSyncDoc<T = unknown>(collection: SyncCollection): Promise<SyncDocument<T> | null> {
  try {
    return await fetchSyncDoc<T>(collection);
  } catch (error) {
    console.error(`Failed to pull ${collection} from Firebase:`, error);
    return null;
  }
}

/**
 * Calls back with the collection's cloud document (null when there is none) now and on every
 * change. Answers the function that stops listening; signed out or not configured, it never calls
 * back.
 */
export function subscribeSyncDoc<T = unknown>(
  collection: SyncCollection,
  callback: (document: SyncDocument<T> | null) => void,
): () => void {
  const identity = currentIdentity();
  const store = getCloudStore();
  if (!identity || !store) return () => {};
  return store.listenSyncDocument(
    documentPath(identity.uid, collection),
    (document) => callback(document as SyncDocument<T> | null),
    (error) => console.error(`Subscription to ${collection} failed:`, error),
  );
}
