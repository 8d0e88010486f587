import { createContext, useCallback, useContext, useMemo } from 'react';
import type { NoteSize } from '../foundation/settings/settingsModel';
import type { UseNotesResult } from '../notes';
import { isInsideHost } from '../bridge';
import { restoreOverlayWindow } from './modeRule';

/** The shell's note actions, for the views that make notes. */
export interface NoteActions {
  /** A new unbound note, centred and in the active space; inside the host the overlay comes forward. */
  openNewNote: () => string;
  /** A new note holding the content, without bringing the overlay forward. */
  onCreateNote: (content: string) => string;
}

export function useNoteActions(
  notes: Pick<UseNotesResult, 'addNote'>,
  defaultNoteColor: string,
  defaultNoteSize: NoteSize,
): NoteActions {
  const { addNote } = notes;

  const openNewNote = useCallback(() => {
    const id = addNote(defaultNoteColor, defaultNoteSize);
    if (isInsideHost()) {
      restoreOverlayWindow().catch((error) => console.error('Failed to restore window on new note:', error));
    }
    return id;
  }, [addNote, defaultNoteColor, defaultNoteSize]);

  const onCreateNote = useCallback(
    (content: string) => addNote(defaultNoteColor, defaultNoteSize, { content }),
    [addNote, defaultNoteColor, defaultNoteSize],
  );

  return useMemo(() => ({ openNewNote, onCreateNote }), [openNewNote, onCreateNote]);
}

/** The overlay's one note store with the shell's note actions, for the views inside the overlay. */
export type OverlayNotes = UseNotesResult & NoteActions;

export const OverlayNotesContext = createContext<OverlayNotes | null>(null);

export function useOverlayNotes(): OverlayNotes {
  const value = useContext(OverlayNotesContext);
  if (!value) throw new Error('useOverlayNotes must be used within the overlay');
  return value;
}
