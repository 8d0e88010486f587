import { ExternalLink, X } from 'lucide-react';
import { motion } from 'motion/react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { escapeHtml, noteHtmlToText } from '../../foundation/html';
import { LAYER } from '../../foundation/layers';
import type { NoteAttachment, NotePatch, NoteRecord } from '../../foundation/types';
import { cn, NOTE_COLORS } from '../../foundation/utils';
import { RichNoteEditor } from '../editor';
import { swatchName } from '../floating/noteColors';
import type { NoteConnection } from '../topics/connections';
import { AttachmentsPanel } from './AttachmentsPanel';
import { relatedNotesOf, type RelatedNote } from './cardModel';

export interface NoteEditorModalProps {
  editingNote: NoteRecord | null;
  setEditingNoteId: (id: string | null) => void;
  onUpdateNote?: (id: string, patch: NotePatch) => void;
  onClose: () => void;
  fontSize: string;
  noteConnections?: NoteConnection[];
  allNotes?: NoteRecord[];
}

const NO_NOTES: NoteRecord[] = [];
const NO_CONNECTIONS: NoteConnection[] = [];
const NO_ATTACHMENTS: NoteAttachment[] = [];

const relatedName = (related: RelatedNote) =>
  related.title || noteHtmlToText(related.content).slice(0, 40).trim() || 'Untitled Note';

/**
 * The title as the field shows it. Titles are HTML everywhere else, so the field shows their text
 * and stores what is typed as escaped text: "R&D <draft>" stays exactly that.
 */
function TitleField({ note, onTitle }: { note: NoteRecord; onTitle: (html: string) => void }) {
  const [draft, setDraft] = useState(() => noteHtmlToText(note.title));
  const stored = useRef(note.title);
  useEffect(() => {
    // Another view changed the title: show it, unless it is what this field just stored.
    if (note.title !== stored.current) {
      stored.current = note.title;
      setDraft(noteHtmlToText(note.title));
    }
  }, [note.title]);
  return (
    <input
      value={draft}
      placeholder="Note Title"
      aria-label="Note Title"
      onChange={(event) => {
        const text = event.target.value;
        setDraft(text);
        stored.current = escapeHtml(text);
        onTitle(stored.current);
      }}
      className="min-w-0 flex-1 bg-transparent text-xl font-bold outline-none placeholder:text-current/40"
    />
  );
}

/** The dashboard's editor of one note, laid over it. */
export function NoteEditorModal({
  editingNote,
  setEditingNoteId,
  onUpdateNote,
  onClose,
  fontSize,
  noteConnections = NO_CONNECTIONS,
  allNotes = NO_NOTES,
}: NoteEditorModalProps) {
  const id = editingNote?.id;
  const update = useCallback((patch: NotePatch) => id && onUpdateNote?.(id, patch), [id, onUpdateNote]);
  const setContent = useCallback((content: string) => update({ content }), [update]);
  const related = useMemo(() => (id ? relatedNotesOf(id, allNotes, noteConnections) : []), [id, allNotes, noteConnections]);
  if (!editingNote) return null;
  const attachments = editingNote.attachments ?? NO_ATTACHMENTS;
  const colour = editingNote.color || 'bg-white';

  return (
    <div className="absolute inset-0 z-30 flex items-center justify-center p-6" data-testid="note-editor-modal">
      <motion.div
        aria-hidden="true"
        className="absolute inset-0 bg-black/30 backdrop-blur-sm"
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        onClick={() => setEditingNoteId(null)}
      />
      <motion.div
        role="dialog"
        aria-label="Note Editor"
        initial={{ opacity: 0, scale: 0.96, y: 12 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        className={cn(
          'relative flex max-h-[80%] min-h-[500px] w-full max-w-4xl flex-col overflow-hidden rounded-3xl shadow-2xl',
          colour === 'bg-white' ? 'bg-white text-slate-900 dark:bg-[#18181b] dark:text-zinc-100' : cn(colour, 'text-slate-900'),
        )}
      >
        <header className="flex items-center gap-3 border-b border-black/5 px-6 py-4">
          <TitleField key={editingNote.id} note={editingNote} onTitle={(title) => update({ title })} />
          <div className="flex items-center gap-1.5">
            {NOTE_COLORS.map((color) => (
              <button
                key={color}
                type="button"
                title={swatchName(color)}
                aria-label={swatchName(color)}
                aria-pressed={color === colour}
                onClick={() => update({ color })}
                className={cn(
                  'h-6 w-6 rounded-full border border-black/10 transition-transform',
                  color,
                  color === colour && 'scale-125 ring-2 ring-pv-accent ring-offset-1',
                )}
              />
            ))}
          </div>
          <button type="button" title="Close Editor" aria-label="Close Editor" onClick={() => setEditingNoteId(null)} className="rounded-full p-1.5 hover:bg-black/10">
            <X size={18} />
          </button>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-4">
          <RichNoteEditor
            key={editingNote.id}
            content={editingNote.content ?? ''}
            fontSize={fontSize}
            onChange={setContent}
            popupLayer={LAYER.dashboardPopups}
          />
          <AttachmentsPanel
            attachments={attachments}
            // A batch lands when its files are read, maybe after another batch or a removal: the
            // list is the note's own at that moment, never the one shown when the batch began.
            onAdd={(added) => update((note) => ({ attachments: [...(note.attachments ?? []), ...added] }))}
            onRemove={(attachmentId) =>
              update((note) => ({ attachments: (note.attachments ?? []).filter((entry) => entry.id !== attachmentId) }))
            }
          />
          {related.length > 0 && (
            <section className="mt-6">
              <h4 className="mb-2 text-sm font-semibold">Related Notes</h4>
              <div className="flex flex-wrap gap-2">
                {related.map((entry) => (
                  <button
                    key={entry.id}
                    type="button"
                    onClick={() => setEditingNoteId(entry.id)}
                    className="flex items-center gap-2 rounded-full border border-black/10 px-3 py-1 text-xs hover:bg-black/5"
                  >
                    <span className={cn('h-2 w-2 rounded-full border border-black/20', entry.color || 'bg-white')} />
                    {relatedName(entry)}
                  </button>
                ))}
              </div>
            </section>
          )}
        </div>
        <footer className="flex justify-end border-t border-black/5 px-6 py-3">
          <button
            type="button"
            title="Open"
            onClick={() => {
              // A note hidden by the user (the first-run tutorial hides the one it made) floats
              // again too: "Open" is the one way to it from the dashboard. The archive keeps its own.
              update({ minimized: false, docked: false, isHidden: false });
              setEditingNoteId(null);
              onClose();
            }}
            className="flex items-center gap-2 rounded-lg bg-pv-accent px-3 py-1.5 text-sm text-pv-on-accent"
          >
            <ExternalLink size={14} aria-hidden="true" /> Open
          </button>
        </footer>
      </motion.div>
    </div>
  );
}
