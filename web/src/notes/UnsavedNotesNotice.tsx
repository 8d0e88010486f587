import { TriangleAlert } from 'lucide-react';
import { LAYER } from '../foundation/layers';
import type { UnsavedNotes } from './notesStore';

export const UNSAVED_TITLE = 'Notes Not Saved';
export const RETRY_LABEL = 'Try Again';
export const QUIT_HELD_TEXT = 'Pivra did not quit, so these notes are not lost. Quit again to quit without them.';

export function unsavedMessage(reason: string): string {
  return `Pivra could not save your notes: ${reason}. They are kept while Pivra runs, and saving is tried again.`;
}

export interface UnsavedNotesNoticeProps {
  unsaved: UnsavedNotes | null;
  onRetry: () => void;
}

/**
 * Stays on the overlay while changes to the notes are not in the notes file (a full disk, a
 * folder that cannot be written, a file too large for the host), unlike a notification that
 * leaves after seconds: the user must know before ending the program.
 */
export function UnsavedNotesNotice({ unsaved, onRetry }: UnsavedNotesNoticeProps) {
  if (!unsaved) return null;
  return (
    <div
      role="alert"
      data-testid="unsaved-notes-notice"
      style={{ zIndex: LAYER.unsavedNotes }}
      className="interaction-zone pointer-events-auto fixed bottom-6 left-1/2 flex w-96 -translate-x-1/2 items-start gap-3 rounded-xl border border-red-500/40 bg-pv-panel px-3.5 py-3 shadow-2xl"
    >
      <div className="flex size-7 shrink-0 items-center justify-center rounded-lg bg-[rgb(239_68_68/0.1)] text-[rgb(239_68_68)]">
        <TriangleAlert size={15} aria-hidden="true" />
      </div>
      <div className="min-w-0 flex-1">
        <p className="text-[13px] font-semibold text-pv-text">{UNSAVED_TITLE}</p>
        <p className="text-xs break-words text-pv-muted">{unsavedMessage(unsaved.reason)}</p>
        {unsaved.quitHeld && <p className="mt-1 text-xs font-medium break-words text-pv-text">{QUIT_HELD_TEXT}</p>}
        <button
          type="button"
          onClick={onRetry}
          className="mt-2 rounded-md bg-pv-accent/10 px-2.5 py-1 text-[11px] font-semibold text-pv-accent hover:bg-pv-accent/20"
        >
          {RETRY_LABEL}
        </button>
      </div>
    </div>
  );
}
