// The shared page helpers: one import for every web part.
export { cn } from './cn';
export {
  formatShortcutForDisplay,
  matchesShortcutEvent,
  normalizeShortcut,
  notifyShortcutRegistrationError,
  sanitizeShortcut,
  type ShortcutKeyEvent,
} from './shortcuts';
export {
  cleanWindowTitle,
  focusWindow,
  getExeName,
  getSourceName,
  isDomainMatch,
  isUrlMatch,
  type MatchContext,
} from './windows';
export {
  createNewNote,
  generateId,
  getRandomColor,
  NOTE_COLORS,
  sanitizeForFirestore,
  stripMarkdown,
  type NoteColor,
} from './notes';
export { compressBase64Image, compressImageAndGetBase64, decodePicture } from './images';
