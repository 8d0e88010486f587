import type { NoteRecord } from '../../foundation/types';
import { noteHtmlToText } from '../../foundation/html';

// The wording and the numbers of the docked tabs and the hidden-notes panel.

/** A docked tab's title: the note's title as text, or "Untitled Note". */
export function tabTitle(note: Pick<NoteRecord, 'title'>): string {
  return noteHtmlToText(note.title) || 'Untitled Note';
}

/** A docked tab's background strength: the note's opacity, softened while the pointer is away. */
export function tabOpacity(opacity: number | undefined, hovered: boolean): number {
  const own = opacity ? opacity : undefined;
  if (hovered) return own ?? 0.95;
  return own !== undefined ? own * 0.7 : 0.7;
}

/** "2 archived/hidden notes here". */
export function hiddenNotesWording(notes: readonly Pick<NoteRecord, 'archived'>[]): string {
  const archived = notes.filter((note) => note.archived).length;
  const kind = archived === notes.length ? 'archived' : archived > 0 ? 'archived/hidden' : 'hidden';
  return [String(notes.length), kind, notes.length === 1 ? 'note' : 'notes', 'here'].join(' ');
}

export type ContentPreview = { kind: 'text'; text: string } | { kind: 'html'; html: string };

/** What a hidden note's card shows of its content; the HTML still has to be sanitised. */
export function contentPreview(content: string | undefined): ContentPreview {
  if (!content) return { kind: 'text', text: 'Empty note' };
  const withoutPictures = content.replace(/<img\b[^>]*>/gi, '');
  const hadPicture = withoutPictures !== content;
  if (hadPicture && withoutPictures.replace(/<[^>]*>/g, '').trim() === '') return { kind: 'text', text: '📷 Image' };
  return { kind: 'html', html: withoutPictures };
}
