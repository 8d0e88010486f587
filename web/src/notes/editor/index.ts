// The note editor that the floating note and the dashboard's editor show.
export { RichNoteEditor, type RichNoteEditorProps } from './RichNoteEditor';
export { ImageLightbox, type ImageLightboxProps } from './ImageLightbox';
