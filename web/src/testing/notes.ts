import type { ActiveContext } from '../bridge';
import type { NoteRecord } from '../foundation/types';

/** A plain unbound note for tests, with the given fields over the defaults. */
export function testNote(id: string, fields: Partial<NoteRecord> = {}): NoteRecord {
  return {
    id,
    title: '',
    content: '',
    x: 0,
    y: 0,
    width: 400,
    height: 300,
    color: 'bg-white',
    opacity: 1,
    zIndex: 0,
    contextBinding: { type: 'none', identifier: '' },
    ghostMode: false,
    minimized: false,
    docked: false,
    pinned: false,
    archived: false,
    createdAt: 0,
    updatedAt: 0,
    ...fields,
  };
}

/** A window in front as the active-context watcher reports it: a plain editor unless told. */
export function testContext(fields: Partial<ActiveContext> = {}): ActiveContext {
  return { process: 'gedit', title: 'notes.txt - gedit', pid: 42, x: 0, y: 0, width: 800, height: 600, is_minimized: false, ...fields };
}
