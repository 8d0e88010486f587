import type { NotePatch, NoteRecord } from '../foundation/types';
import { isLayoutPatch } from './records';

// What `updateNote` does to the list, as a function of the list: the limits first, then the patch.

export const MAX_PINNED = 10;
export const MAX_QUICK_ACCESS = 5;

export interface LimitRefusal {
  warning: string;
  message: string;
}

export const PIN_LIMIT: LimitRefusal = {
  warning: 'Maximum of 10 pinned notes reached.',
  message: 'Maximum of 10 pinned notes reached. Unpin a note first.',
};

export const QUICK_ACCESS_LIMIT: LimitRefusal = {
  warning: 'Maximum of 5 quick access notes reached.',
  message: 'Maximum of 5 quick access notes reached. Remove one first.',
};

export type PatchOutcome =
  | { kind: 'updated'; list: NoteRecord[] }
  | { kind: 'missing' }
  | { kind: 'unchanged' }
  | { kind: 'refused'; refusal: LimitRefusal };

/**
 * The list with the patch laid over one note; a patch given as a function is made from the note
 * in this list. The limits count every note of every space,
 * archived ones included, and refuse the whole patch. An edit stamps `updatedAt` (never backwards)
 * and clears `synced`; a change of place or size alone does neither, so a window-follow move on
 * one device never outweighs an edit on another.
 */
export function applyPatch(list: readonly NoteRecord[], id: string, change: NotePatch, now: number): PatchOutcome {
  const index = list.findIndex((note) => note.id === id);
  if (index < 0) return { kind: 'missing' };
  const note = list[index];
  const patch = typeof change === 'function' ? change(note) : change;
  if (!patch) return { kind: 'unchanged' };
  if (patch.pinned === true && !note.pinned && list.filter((n) => n.pinned).length >= MAX_PINNED) {
    return { kind: 'refused', refusal: PIN_LIMIT };
  }
  if (patch.quickAccess === true && !note.quickAccess && list.filter((n) => n.quickAccess).length >= MAX_QUICK_ACCESS) {
    return { kind: 'refused', refusal: QUICK_ACCESS_LIMIT };
  }
  let updated: NoteRecord = { ...note, ...patch, id: note.id };
  if (!isLayoutPatch(patch)) {
    const { synced: _synced, ...edited } = updated;
    updated = { ...edited, updatedAt: Math.max(now, note.updatedAt + 1) };
  }
  const next = list.slice();
  next[index] = updated;
  return { kind: 'updated', list: next };
}
