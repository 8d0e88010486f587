// The note store: one per application shell, handed to every view that shows or makes notes.
export { useNotes, type UseNotesResult } from './useNotes';
export { NotesStore, type AddNoteExtra, type NotesState, type UnsavedNotes } from './notesStore';
export { UnsavedNotesNotice } from './UnsavedNotesNotice';
export { matchesBinding, selectHiddenContext, selectSpaceNotes, selectVisible, type NotesContext } from './selectors';
export { AppIcon, identifyApp, type AppInfo } from './apps';
export { DockedNotesRail, HiddenNotesPanel, type NoteDictation, type NoteProps } from './floating';
export {
  AttachmentsPanel,
  NoteCard,
  NoteEditorModal,
  NotesBrowser,
  type NoteCardProps,
  type NoteEditorModalProps,
  type NotesBrowserProps,
} from './browser';
export { findNoteConnections, type NoteConnection } from './topics/connections';
export { useNoteConnections } from './topics/useNoteConnections';
export { TopicsView, type TopicsViewProps } from './topics/TopicsView';
