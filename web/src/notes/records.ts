import type { ContextBinding, NoteRecord } from '../foundation/types';
import { cleanWindowTitle, generateId } from '../foundation/utils';

// Notes as they are read: from the notes file, which earlier versions wrote in other shapes, and
// from the cloud copy, where every absent value arrives as null. Both are brought to one shape
// before anything else looks at them.

const Z_INDEX_WRAP = 1_000_000;

function repairBinding(value: unknown): ContextBinding {
  if (typeof value === 'string' && value !== '') return { type: 'process', identifier: value };
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { type: 'none', identifier: '' };
  const stored = value as Record<string, unknown>;
  // An unknown type is kept as it is: the selectors show it like a global note.
  const type = (typeof stored.type === 'string' ? stored.type : 'none') as ContextBinding['type'];
  let identifier = typeof stored.identifier === 'string' ? stored.identifier : '';
  if (type === 'window') identifier = cleanWindowTitle(identifier);
  const binding: ContextBinding = { type, identifier };
  if (typeof stored.icon === 'string') binding.icon = stored.icon;
  return binding;
}

function finite(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/**
 * One stored record in the shape the store works with, or null when it is not a record at all.
 * Null members count as absent; a record without an id gets one, so it is kept and saved with it.
 */
export function repairRecord(value: unknown): NoteRecord | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record: Record<string, unknown> = {};
  for (const [key, member] of Object.entries(value)) if (member !== null && member !== undefined) record[key] = member;

  if (typeof record.id !== 'string' || record.id === '') record.id = generateId();
  if (typeof record.title !== 'string') record.title = '';
  if (typeof record.content !== 'string') record.content = '';
  record.contextBinding = repairBinding(record.contextBinding);
  const zIndex = finite(record.zIndex, 0);
  record.zIndex = zIndex > Z_INDEX_WRAP ? zIndex % Z_INDEX_WRAP : zIndex;
  for (const flag of ['ghostMode', 'minimized', 'docked', 'pinned', 'archived'] as const) {
    if (typeof record[flag] !== 'boolean') record[flag] = false;
  }
  record.createdAt = finite(record.createdAt, 0);
  record.updatedAt = finite(record.updatedAt, 0);
  if (record.attachments !== undefined && !Array.isArray(record.attachments)) delete record.attachments;
  if (typeof record.spaceId !== 'string' || record.spaceId === '') delete record.spaceId;
  return record as unknown as NoteRecord;
}

export function repairRecords(values: unknown): NoteRecord[] {
  if (!Array.isArray(values)) return [];
  const records: NoteRecord[] = [];
  for (const value of values) {
    const record = repairRecord(value);
    if (record) records.push(record);
  }
  return records;
}

/**
 * The notes file's text: the repaired list and how many of its entries were no note at all (a
 * string, a number, a list), or not ok when it does not parse or is not a list.
 */
export type ParsedNotesFile = { ok: true; notes: NoteRecord[]; unreadable: number } | { ok: false };

export function parseNotesFile(text: string): ParsedNotesFile {
  if (text.trim() === '') return { ok: true, notes: [], unreadable: 0 };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false };
  }
  if (!Array.isArray(parsed)) return { ok: false };
  const notes = repairRecords(parsed);
  return { ok: true, notes, unreadable: parsed.length - notes.length };
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a).filter((key) => (a as Record<string, unknown>)[key] !== undefined);
  const bKeys = Object.keys(b).filter((key) => (b as Record<string, unknown>)[key] !== undefined);
  if (aKeys.length !== bKeys.length) return false;
  for (const key of aKeys) {
    if (!sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key])) return false;
  }
  return true;
}

/** Whether two repaired records hold the same note, whatever their key order; `synced` aside. */
export function sameRecord(a: NoteRecord, b: NoteRecord): boolean {
  if (a.updatedAt !== b.updatedAt || a.content !== b.content || a.title !== b.title) return false;
  const { synced: _a, ...restA } = a;
  const { synced: _b, ...restB } = b;
  return sameValue(restA, restB);
}

/** The fields that place a note on this screen; changing only these is not an edit of the note. */
export const LAYOUT_FIELDS: ReadonlySet<string> = new Set(['x', 'y', 'width', 'height', 'relativeX', 'relativeY']);

export function isLayoutPatch(patch: Partial<NoteRecord>): boolean {
  const keys = Object.keys(patch);
  return keys.length > 0 && keys.every((key) => LAYOUT_FIELDS.has(key));
}

export const CONFLICT_SUFFIX = ' (conflict copy)';

/** The title of a copy kept beside a newer remote version: the suffix goes inside the last paragraph. */
export function conflictTitle(title: string): string {
  const close = title.match(/<\/(p|h[1-6]|div)>\s*$/i);
  if (!close || close.index === undefined) return title + CONFLICT_SUFFIX;
  return title.slice(0, close.index) + CONFLICT_SUFFIX + title.slice(close.index);
}
