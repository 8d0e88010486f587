// The overlay's small note views. The floating note itself loads on demand from ./Note.
export { DockedNotesRail, DockedNoteTab, type DockedNotesRailProps } from './DockedNotesRail';
export { HiddenNotesPanel, type HiddenNotesPanelProps } from './HiddenNotesPanel';
export type { NoteProps } from './Note';
export type { NoteDictation } from './noteDictation';
