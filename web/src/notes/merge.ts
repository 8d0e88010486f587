import type { NoteRecord } from '../foundation/types';
import { generateId } from '../foundation/utils';
import { conflictTitle, repairRecords, sameRecord } from './records';

// How the lists of two places come together: this device and the cloud copy, this device and the
// file another page of ours just wrote. One rule holds throughout: a note leaves a list only when
// somebody deleted it, and a deletion travels as its id with the time it happened.

/** Ids of deleted notes with the time of their deletion (epoch ms). */
export type DeletedIds = Record<string, number>;

/** How long a deletion is remembered in the cloud copy. */
export const DELETION_MEMORY_MS = 90 * 24 * 60 * 60 * 1000;

/** Both lists of deletions together, the earlier time of each id kept. */
export function unionDeleted(a: DeletedIds, b: DeletedIds | null | undefined): DeletedIds {
  if (!b) return a;
  let union: DeletedIds | null = null;
  for (const [id, time] of Object.entries(b)) {
    if (typeof time !== 'number' || !Number.isFinite(time)) continue;
    if (a[id] !== undefined && a[id] <= time) continue;
    union ??= { ...a };
    union[id] = time;
  }
  return union ?? a;
}

/** The deletions younger than the memory span, for the cloud copy. */
export function pruneDeleted(deleted: DeletedIds, now: number): DeletedIds {
  const kept: DeletedIds = {};
  for (const [id, time] of Object.entries(deleted)) if (now - time <= DELETION_MEMORY_MS) kept[id] = time;
  return kept;
}

/** The cloud copy of the notes as it is read: the list repaired, the deletions a clean map. */
export interface RemoteNotes {
  notes: NoteRecord[];
  deleted: DeletedIds;
}

export function readRemoteNotes(document: { payload?: unknown; deletedIds?: unknown } | null): RemoteNotes {
  const deleted: DeletedIds = {};
  const stored = document?.deletedIds;
  if (typeof stored === 'object' && stored !== null && !Array.isArray(stored)) {
    for (const [id, time] of Object.entries(stored)) if (typeof time === 'number' && Number.isFinite(time)) deleted[id] = time;
  }
  return { notes: repairRecords(document?.payload), deleted };
}

function conflictCopy(local: NoteRecord, now: number): NoteRecord {
  const { synced: _synced, ...rest } = local;
  return { ...rest, id: generateId(), title: conflictTitle(local.title), createdAt: now, updatedAt: now };
}

export interface SnapshotMerge {
  list: NoteRecord[];
  changed: boolean;
  /** This device's deletions with those the cloud copy carried. */
  deleted: DeletedIds;
}

/**
 * Takes a server copy into the local list. A remote note newer than its local twin replaces it,
 * except that a local title or content the cloud never confirmed stays, as a conflict copy. Local
 * notes the copy lacks stay unless deleted. `synced` is set exactly on the notes the copy holds at
 * their local `updatedAt`.
 */
export function mergeSnapshot(
  local: readonly NoteRecord[],
  remote: RemoteNotes,
  localDeleted: DeletedIds,
  now = Date.now(),
): SnapshotMerge {
  const deleted = unionDeleted(localDeleted, remote.deleted);
  const localById = new Map<string, NoteRecord>();
  for (const note of local) localById.set(note.id, note);
  const remoteIds = new Set<string>();
  const list: NoteRecord[] = [];
  const copies: NoteRecord[] = [];
  let changed = false;

  for (const incoming of remote.notes) {
    if (remoteIds.has(incoming.id)) continue;
    remoteIds.add(incoming.id);
    if (deleted[incoming.id] !== undefined) {
      if (localById.has(incoming.id)) changed = true;
      continue;
    }
    const twin = localById.get(incoming.id);
    if (!twin) {
      list.push({ ...incoming, synced: true });
      changed = true;
      continue;
    }
    if (incoming.updatedAt > twin.updatedAt) {
      if (twin.synced !== true && (twin.title !== incoming.title || twin.content !== incoming.content)) {
        copies.push(conflictCopy(twin, now));
      }
      list.push({ ...incoming, synced: true });
      changed = true;
      continue;
    }
    if (incoming.updatedAt === twin.updatedAt && twin.synced !== true) {
      list.push({ ...twin, synced: true });
      changed = true;
      continue;
    }
    list.push(twin);
  }

  for (const note of local) {
    if (remoteIds.has(note.id)) continue;
    if (deleted[note.id] !== undefined) {
      changed = true;
      continue;
    }
    // The cloud does not hold it (any more): it goes up again with the next push.
    if (note.synced) {
      const { synced: _synced, ...unconfirmed } = note;
      list.push(unconfirmed);
      changed = true;
    } else {
      list.push(note);
    }
  }
  if (copies.length > 0) {
    list.push(...copies);
    changed = true;
  }
  if (!changed && list.length === local.length) return { list: local as NoteRecord[], changed: false, deleted };
  return { list, changed: true, deleted };
}

/**
 * The cloud copy a push writes: the stored list with this device's notes laid over it, a note's
 * newer version winning, nothing dropped but what either side deleted.
 */
export function mergeForPush(
  remote: RemoteNotes,
  local: readonly NoteRecord[],
  localDeleted: DeletedIds,
  now = Date.now(),
): { notes: NoteRecord[]; deleted: DeletedIds } {
  const deleted = unionDeleted(localDeleted, remote.deleted);
  const localById = new Map<string, NoteRecord>();
  for (const note of local) localById.set(note.id, note);
  const written = new Set<string>();
  const notes: NoteRecord[] = [];
  for (const stored of remote.notes) {
    if (written.has(stored.id) || deleted[stored.id] !== undefined) continue;
    written.add(stored.id);
    const mine = localById.get(stored.id);
    notes.push(mine && mine.updatedAt >= stored.updatedAt ? mine : stored);
  }
  for (const note of local) {
    if (written.has(note.id) || deleted[note.id] !== undefined) continue;
    written.add(note.id);
    notes.push(note);
  }
  // The flag belongs to each device's own list, never to the cloud copy.
  return { notes: notes.map(({ synced: _synced, ...note }) => note as NoteRecord), deleted: pruneDeleted(deleted, now) };
}

/**
 * The notes file another page of ours wrote, taken into this page's list before this page writes
 * over it: every note of either, the newer version of each, deletions respected.
 */
export function mergePeer(local: readonly NoteRecord[], peer: readonly NoteRecord[], deleted: DeletedIds): NoteRecord[] {
  const peerById = new Map<string, NoteRecord>();
  for (const note of peer) peerById.set(note.id, note);
  const seen = new Set<string>();
  const list: NoteRecord[] = [];
  for (const note of local) {
    seen.add(note.id);
    const other = peerById.get(note.id);
    list.push(other && other.updatedAt > note.updatedAt ? other : note);
  }
  for (const note of peer) if (!seen.has(note.id) && deleted[note.id] === undefined) list.push(note);
  return list;
}

/** Whether the list differs from the one before, note by note; `synced` counts only when asked. */
export function listChanged(before: readonly NoteRecord[], after: readonly NoteRecord[], countSynced = true): boolean {
  if (before === after) return false;
  if (before.length !== after.length) return true;
  for (let i = 0; i < before.length; i++) {
    if (before[i] === after[i]) continue;
    if (before[i].id !== after[i].id || !sameRecord(before[i], after[i])) return true;
    if (countSynced && before[i].synced !== after[i].synced) return true;
  }
  return false;
}
