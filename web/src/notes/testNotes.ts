import type { NoteRecord } from '../foundation/types';

/** A stored note with every required field; `fields` override. */
export function note(fields: Partial<NoteRecord> & { id: string }): NoteRecord {
  return {
    title: '',
    content: '',
    x: 0,
    y: 0,
    width: 400,
    height: 300,
    color: 'bg-white',
    opacity: 1,
    zIndex: 1,
    contextBinding: { type: 'none', identifier: '' },
    ghostMode: false,
    minimized: false,
    docked: false,
    pinned: false,
    archived: false,
    createdAt: 1,
    updatedAt: 1,
    ...fields,
  };
}
