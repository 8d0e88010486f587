import type { NoteRecord } from '../../foundation/types';
import { noteHtmlToText, sanitizeNoteHtml } from '../../foundation/html';
import type { NoteConnection } from '../topics/connections';

/** A note's plain title for lists and buttons, "" when it has none. */
export const plainTitle = (note: NoteRecord | undefined): string => noteHtmlToText(note?.title ?? '').trim();

export interface RelatedNote {
  id: string;
  title: string;
  color?: string;
  /** The note's text, for names that fall back to it. */
  content: string;
}

/**
 * The notes the connection list relates to this one, in the list's order; an id that no note
 * has is dropped.
 */
export function relatedNotesOf(
  noteId: string,
  notes: readonly NoteRecord[],
  connections: readonly NoteConnection[] | undefined,
): RelatedNote[] {
  const entry = connections?.find((connection) => connection?.noteId === noteId);
  const ids = Array.isArray(entry?.relatedNoteIds) ? entry.relatedNoteIds : [];
  if (ids.length === 0) return [];
  const byId = new Map(notes.map((note) => [note.id, note]));
  const related: RelatedNote[] = [];
  for (const id of ids) {
    const note = byId.get(id);
    if (!note) continue;
    related.push({ id, title: plainTitle(note), color: note.color, content: note.content ?? '' });
  }
  return related;
}

/** How many cards of one mounting wait for their turn; later ones enter with the last. */
const ENTRANCE_STAGGER_LIMIT = 20;
const ENTRANCE_STEP_S = 0.03;

/** A card's entrance delay by its place among the cards that mount together. */
export function entranceDelay(placeInBatch: number): number {
  return Math.min(Math.max(placeInBatch, 0), ENTRANCE_STAGGER_LIMIT) * ENTRANCE_STEP_S;
}

// A card's HTML is sanitised once per note object: scrolling back over a card, or a filter that
// keeps it, does not pay for it again.
const sanitised = new WeakMap<NoteRecord, { title: string; content: string }>();

export function cardHtml(note: NoteRecord): { title: string; content: string } {
  let html = sanitised.get(note);
  if (!html) {
    html = { title: sanitizeNoteHtml(note.title), content: sanitizeNoteHtml(note.content) };
    sanitised.set(note, html);
  }
  return html;
}

/** Whether a note's sanitised HTML shows anything: text, a picture or an icon. */
export function showsSomething(html: string): boolean {
  return /<(img|svg|input|hr)\b/i.test(html) || html.replace(/<[^>]*>/g, '').replace(/&nbsp;/g, ' ').trim() !== '';
}
