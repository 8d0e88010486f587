import { ArchiveRestore, Eye, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { noteHtmlToText, sanitizeNoteHtml } from '../../foundation/html';
import type { NoteRecord } from '../../foundation/types';
import { contentPreview, hiddenNotesWording } from './dockedAndHidden';
import { LAYER } from '../../foundation/layers';
import { StaticNoteHtml } from '../StaticNoteHtml';

export interface HiddenNotesPanelProps {
  hiddenNotes: NoteRecord[];
  onUnhide: (id: string) => void;
}

/** Tells of the archived or hidden notes that belong to what is in front, and brings them back. */
export function HiddenNotesPanel({ hiddenNotes, onUnhide }: HiddenNotesPanelProps) {
  const [shown, setShown] = useState(hiddenNotes.length > 0);
  const [previewOpen, setPreviewOpen] = useState(false);
  const [hovered, setHovered] = useState(false);

  // Each new list shows the indicator again, even after the user closed it.
  useEffect(() => {
    setShown(hiddenNotes.length > 0);
    setPreviewOpen(false);
  }, [hiddenNotes]);

  if (!shown) return null;
  return (
    <>
      <motion.div
        id="hidden-notes-indicator"
        data-interaction-zone="true"
        initial={{ opacity: 0, x: 12 }}
        animate={{ opacity: 1, x: 0 }}
        className="pointer-events-auto fixed right-6 top-1/2 flex -translate-y-1/2 cursor-pointer items-center gap-2 rounded-full border border-pv-border bg-pv-panel text-pv-text shadow-lg"
        // The pill sits at the right edge and grows to the left: the dot stays last and keeps its
        // place, so a click where the pointer came to rest opens the preview, never the close button.
        style={{ zIndex: LAYER.hiddenNotes, padding: hovered ? '0.375rem 0.5rem 0.375rem 0.375rem' : '0.5rem' }}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
        onClick={() => setPreviewOpen(true)}
      >
        {hovered && (
          <>
            <button
              type="button"
              aria-label="Close"
              onClick={(event) => {
                event.stopPropagation();
                setShown(false);
              }}
              className="rounded-full p-1 hover:bg-black/5 dark:hover:bg-white/10"
            >
              <X size={12} />
            </button>
            <span className="flex flex-col text-xs leading-tight">
              <span className="font-semibold">{hiddenNotesWording(hiddenNotes)}</span>
              <span className="text-pv-muted">Click to preview</span>
            </span>
            <button
              type="button"
              onClick={(event) => {
                event.stopPropagation();
                setPreviewOpen(true);
              }}
              className="rounded-full bg-pv-accent px-3 py-1 text-xs font-medium text-pv-on-accent"
            >
              Preview
            </button>
          </>
        )}
        <span className="h-3 w-3 shrink-0 animate-attention rounded-full bg-blue-500" />
      </motion.div>
      {createPortal(
        <AnimatePresence>
          {previewOpen && (
            <div className="pointer-events-none fixed inset-0 flex items-center justify-center" style={{ zIndex: LAYER.hiddenNotesPreview }}>
              <motion.div
                id="hidden-notes-preview"
                data-interaction-zone="true"
                initial={{ opacity: 0, scale: 0.95 }}
                animate={{ opacity: 1, scale: 1 }}
                exit={{ opacity: 0, scale: 0.95 }}
                className="pointer-events-auto flex max-h-[70vh] w-80 flex-col rounded-xl border border-pv-border bg-pv-panel text-pv-text shadow-2xl"
              >
                <div className="flex shrink-0 items-center gap-2 border-b border-pv-border px-3 py-2 text-sm font-semibold">
                  <Eye size={14} />
                  <span className="flex-1">Hidden Notes</span>
                  <button type="button" aria-label="Close preview" onClick={() => setPreviewOpen(false)} className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10">
                    <X size={14} />
                  </button>
                </div>
                <div className="min-h-0 flex-1 space-y-2 overflow-y-auto p-3">
                  {hiddenNotes.map((note) => (
                    <HiddenNoteCard key={note.id} note={note} onUnhide={onUnhide} />
                  ))}
                </div>
              </motion.div>
            </div>
          )}
        </AnimatePresence>,
        document.body,
      )}
    </>
  );
}

function HiddenNoteCard({ note, onUnhide }: { note: NoteRecord; onUnhide: (id: string) => void }) {
  const preview = contentPreview(note.content);
  return (
    <div className="rounded-lg border border-pv-border p-2 text-xs" data-testid="hidden-note-card">
      {noteHtmlToText(note.title) && (
        <div className="note-html truncate font-semibold" dangerouslySetInnerHTML={{ __html: sanitizeNoteHtml(note.title) }} />
      )}
      {preview.kind === 'text' ? (
        <div className="line-clamp-3 text-pv-muted">{preview.text}</div>
      ) : (
        <StaticNoteHtml className="line-clamp-3 text-pv-muted" html={sanitizeNoteHtml(preview.html)} />
      )}
      <button
        type="button"
        onClick={() => onUnhide(note.id)}
        className="mt-2 flex items-center gap-1 rounded-md bg-pv-accent/15 px-2 py-1 font-medium text-pv-accent"
      >
        {note.archived ? <ArchiveRestore size={12} /> : <Eye size={12} />}
        {note.archived ? 'Unarchive' : 'Unhide'}
      </button>
    </div>
  );
}
