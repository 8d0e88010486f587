import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import { useConfirm } from '../foundation/confirm/ConfirmProvider';
import { useSpaces } from '../foundation/spaces/SpaceProvider';
import type { NotePatch, NoteRecord } from '../foundation/types';
import { useUserScope } from '../foundation/userScope';
import { registerSyncMerge } from '../foundation/sync/cloudSync';
import { NotesStore, type AddNoteExtra, type UnsavedNotes } from './notesStore';
import { selectHiddenContext, selectSpaceNotes, selectVisible, type NotesContext } from './selectors';

export interface UseNotesResult {
  /** The notes of the active space (all notes when no space is chosen), in store order. */
  notes: NoteRecord[];
  rawNotes: NoteRecord[];
  visibleNotes: NoteRecord[];
  hiddenContextNotes: NoteRecord[];
  addNote: (color: string, size?: { width?: number; height?: number }, extra?: AddNoteExtra) => string;
  /** Changes one note; a patch given as a function is made from the note as it is then. */
  updateNote: (id: string, patch: NotePatch) => void;
  deleteNote: (id: string) => void;
  bringToFront: (id: string) => void;
  /** Asks first; empties the list only when the user confirms. */
  clearAll: () => void;
  isLoaded: boolean;
  /** Changes that could not be saved, and why; null while everything is saved. */
  unsaved: UnsavedNotes | null;
  /** Tries the failed save again now. */
  retrySave: () => void;
}

/** A change of a note's texts only: what each keystroke in its editors makes. */
export function isTypingPatch(patch: Partial<NoteRecord>): boolean {
  const keys = Object.keys(patch);
  return keys.length > 0 && keys.every((key) => key === 'content' || key === 'title');
}

/** How long typing pauses before the views are drawn again with what was typed. */
export const TYPING_REDRAW_PAUSE_MS = 250;
/** The longest the views wait while the typing goes on. */
export const TYPING_REDRAW_MAX_WAIT_MS = 1_000;

/**
 * The store of the signed-in user's notes, for the application shell to create once.
 *
 * A keystroke's text reaches the store at once, so its save, the quit's flush and every read of
 * the store have it. The views that show the notes (the whole overlay renders from this hook, the
 * dashboard's lists over every note among them) hear of typing only once it pauses, and at least
 * once a second: drawing them again for each keystroke held back the frame with the next typed
 * character. The editor that is typed into shows its own text meanwhile; any other change is
 * heard at once, with the texts typed before it.
 */
export function useNotes(context: NotesContext | null, isFocusMode = false): UseNotesResult {
  const { storageId } = useUserScope();
  const { activeSpaceId } = useSpaces();
  const { confirm } = useConfirm();

  const store = useMemo(() => new NotesStore(storageId), [storageId]);
  useEffect(() => {
    void store.start();
    // Every push of the notes, the sync indicator's backup too, merges by this store's rules.
    const unregister = registerSyncMerge('notes', store.merge);
    return () => {
      unregister();
      void store.stop();
    };
  }, [store]);

  const typing = useRef(false);
  const subscribe = useCallback(
    (listener: () => void) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      let waitingSince = 0;
      const tell = () => {
        clearTimeout(timer);
        timer = undefined;
        listener();
      };
      const stop = store.subscribe(() => {
        if (!typing.current) {
          tell();
          return;
        }
        const now = Date.now();
        if (timer === undefined) waitingSince = now;
        clearTimeout(timer);
        timer = setTimeout(tell, Math.min(TYPING_REDRAW_PAUSE_MS, waitingSince + TYPING_REDRAW_MAX_WAIT_MS - now));
      });
      return () => {
        stop();
        clearTimeout(timer);
      };
    },
    [store],
  );
  const state = useSyncExternalStore(subscribe, store.getState);
  const notes = useMemo(() => selectSpaceNotes(state.notes, activeSpaceId), [state.notes, activeSpaceId]);
  const visibleNotes = useMemo(() => selectVisible(notes, context, isFocusMode), [notes, context, isFocusMode]);
  const hiddenContextNotes = useMemo(() => selectHiddenContext(notes, context), [notes, context]);

  const addNote = useCallback(
    (color: string, size?: { width?: number; height?: number }, extra?: AddNoteExtra) =>
      store.addNote(color, size, extra, activeSpaceId),
    [store, activeSpaceId],
  );
  const updateNote = useCallback(
    (id: string, patch: NotePatch) => {
      typing.current = typeof patch !== 'function' && isTypingPatch(patch);
      try {
        store.updateNote(id, patch);
      } finally {
        typing.current = false;
      }
    },
    [store],
  );
  const deleteNote = useCallback((id: string) => store.deleteNote(id), [store]);
  const bringToFront = useCallback((id: string) => store.bringToFront(id), [store]);
  const retrySave = useCallback(() => store.retrySave(), [store]);
  const clearAll = useCallback(
    () =>
      confirm({
        title: 'Delete All Notes',
        message: 'Are you sure you want to delete ALL notes?',
        onConfirm: () => store.clearAll(),
      }),
    [confirm, store],
  );

  return useMemo(
    () => ({
      notes,
      rawNotes: state.notes,
      visibleNotes,
      hiddenContextNotes,
      addNote,
      updateNote,
      deleteNote,
      bringToFront,
      clearAll,
      isLoaded: state.isLoaded,
      unsaved: state.unsaved,
      retrySave,
    }),
    [notes, state, visibleNotes, hiddenContextNotes, addNote, updateNote, deleteNote, bringToFront, clearAll, retrySave],
  );
}
