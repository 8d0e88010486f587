// What the dictionary feature offers the rest of the page. The floating panel is not among them:
// the overlay loads it on demand from its own chunk.
export { capitalise, copyText, fieldsOf, infoToast, speakWord, useWordLookups } from './wordActions';
export { SelectButton } from './SelectButton';
export { NotesEditor } from './NotesEditor';
export { DeckButtons } from './DeckButtons';
