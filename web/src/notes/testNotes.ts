import type { NoteRecord } from '../foundation/types';
import { createNewNote } from '../foundation/utils';

/** A stored note with every required field at fixed values; `fields` override. */
export function note(fields: Partial<NoteRecord> & { id: string }): NoteRecord {
  return { ...createNewNote(0, 0), zIndex: 1, createdAt: 1, updatedAt: 1, ...fields };
}
