// The dashboard's notes tab: the browser of the notes, their cards and the editor over them.
export { NotesBrowser, type NotesBrowserProps, type NotesSubTab } from './NotesBrowser';
export { NoteCard, type NoteCardProps } from './NoteCard';
export { NoteEditorModal, type NoteEditorModalProps } from './NoteEditorModal';
export { AttachmentsPanel, type AttachmentsPanelProps } from './AttachmentsPanel';
export { VirtualNoteGrid } from './VirtualNoteGrid';
