import type { ActiveContext } from '../bridge';
import type { ContextBinding, NoteRecord } from '../foundation/types';
import { cleanWindowTitle, getExeName, isDomainMatch, isUrlMatch } from '../foundation/utils';

// Which notes float now and which hidden ones belong to what is in front.

/** The context as the host sends it; `isMinimized` is accepted as well. */
export type NotesContext = ActiveContext & { isMinimized?: boolean };

/** The notes of the active space: all of them when no space is chosen. */
export function selectSpaceNotes(notes: readonly NoteRecord[], activeSpaceId: string | null): NoteRecord[] {
  if (activeSpaceId === null) return notes as NoteRecord[];
  return notes.filter((note) => note.spaceId === undefined || note.spaceId === activeSpaceId);
}

/**
 * Whether a binding names the window in front. An empty identifier never matches: "" is part of
 * every title. A process's title test applies only to Windows-style names ending in ".exe"; a
 * Linux name such as "code" would match any title holding the word.
 */
export function matchesBinding(context: NotesContext, binding: ContextBinding): boolean {
  return contextMatcher(context)(binding);
}

/**
 * The binding test for one context. The context's own texts are prepared once and the answer for
 * each address binding is remembered, so testing thousands of notes costs little more than their
 * distinct bindings.
 */
function contextMatcher(context: NotesContext): (binding: ContextBinding) => boolean {
  const exe = getExeName(context.process);
  const title = cleanWindowTitle(context.title).toLowerCase();
  const isDesktop = exe === 'explorer' && (context.title ?? '').toLowerCase() === 'program manager';
  const addresses = new Map<string, boolean>();
  const remembered = (key: string, test: () => boolean) => {
    let answer = addresses.get(key);
    if (answer === undefined) addresses.set(key, (answer = test()));
    return answer;
  };
  return (binding) => {
    const identifier = binding.identifier ?? '';
    switch (binding.type) {
      case 'process': {
        if (identifier === '') return false;
        return remembered(`p:${identifier}`, () => {
          const bound = getExeName(identifier);
          if (bound !== '' && exe === bound) return true;
          const lower = identifier.toLowerCase();
          return lower.endsWith('.exe') && title.includes(lower);
        });
      }
      case 'window':
        return identifier !== '' && title.includes(identifier.toLowerCase());
      case 'url':
        return identifier !== '' && remembered(`u:${identifier}`, () => isUrlMatch(context, identifier));
      case 'domain':
        return identifier !== '' && remembered(`d:${identifier}`, () => isDomainMatch(context, identifier));
      case 'desktop':
        return isDesktop;
      default:
        return false;
    }
  };
}

const BOUND_TYPES = new Set(['process', 'window', 'url', 'domain', 'desktop']);

/** The notes that float now, from the active space's notes. */
export function selectVisible(
  notes: readonly NoteRecord[],
  context: NotesContext | null,
  isFocusMode: boolean,
): NoteRecord[] {
  const shown = (note: NoteRecord) => !note.archived && !note.isHidden;
  if (!context) {
    return notes.filter(
      (note) => shown(note) && (note.quickAccess === true || (!isFocusMode && note.contextBinding.type === 'none')),
    );
  }
  const minimized = context.is_minimized === true || context.isMinimized === true;
  const matches = contextMatcher(context);
  return notes.filter((note) => {
    if (!shown(note)) return false;
    if (note.quickAccess) return true;
    const type = note.contextBinding.type;
    if (minimized) return type === 'none' && !isFocusMode;
    if (!BOUND_TYPES.has(type)) return !isFocusMode;
    return matches(note.contextBinding);
  });
}

/**
 * Archived or hidden notes bound to the window in front, the minimized flag and focus mode aside;
 * and hidden global notes wherever the user is, since a global note belongs everywhere and
 * nothing else brings a hidden one back.
 */
export function selectHiddenContext(notes: readonly NoteRecord[], context: NotesContext | null): NoteRecord[] {
  const hiddenGlobal = (note: NoteRecord) => note.contextBinding.type === 'none' && note.isHidden === true && !note.archived;
  if (!context) return notes.filter(hiddenGlobal);
  const matches = contextMatcher(context);
  return notes.filter(
    (note) =>
      hiddenGlobal(note) ||
      ((note.archived || note.isHidden === true) && note.contextBinding.type !== 'none' && matches(note.contextBinding)),
  );
}
