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

/** Notes of one binding (its type and identifier), by their places in the list. */
interface BindingGroup {
  binding: ContextBinding;
  at: number[];
}

/**
 * What the visibility rules need of a list, worked out once per list: a change of the window in
 * front then tests each distinct binding once, not every note, and walks only the notes it shows.
 * Places are in list order, so the lists come out in the order of the notes. An edit that leaves
 * every note where the rules put it (typing, a move) keeps the index of the list before it.
 */
interface NotesIndex {
  /** Shown notes: quick access ones, the unbound ones (type "none" or one the rules do not know). */
  quick: number[];
  unbound: number[];
  none: number[];
  bound: BindingGroup[];
  /** Hidden notes: the hidden global ones, and the archived or hidden bound ones. */
  hiddenGlobal: number[];
  hiddenBound: BindingGroup[];
  /** The last lists answered, given again while they hold the same notes (fewer re-renders). */
  lastVisible: NoteRecord[] | null;
  lastHidden: NoteRecord[] | null;
}

const indexes = new WeakMap<readonly NoteRecord[], NotesIndex>();
/** The list indexed last: an edit makes a list that differs from it in one note. */
let lastIndexed: { notes: readonly NoteRecord[]; index: NotesIndex } | null = null;

/** Whether the rules place two versions of a note alike. */
function placedAlike(a: NoteRecord, b: NoteRecord): boolean {
  return (
    a.archived === b.archived &&
    a.isHidden === b.isHidden &&
    !a.quickAccess === !b.quickAccess &&
    a.contextBinding.type === b.contextBinding.type &&
    (a.contextBinding.identifier ?? '') === (b.contextBinding.identifier ?? '')
  );
}

/** The last list's index, when `notes` differs from that list only in notes the rules place alike. */
function sameIndex(notes: readonly NoteRecord[]): NotesIndex | null {
  const last = lastIndexed;
  if (!last || last.notes.length !== notes.length) return null;
  for (let at = 0; at < notes.length; at++) {
    if (notes[at] !== last.notes[at] && !placedAlike(notes[at], last.notes[at])) return null;
  }
  return last.index;
}

function grouped(groups: Map<string, BindingGroup>, binding: ContextBinding, at: number): void {
  const key = `${binding.type}\u0000${binding.identifier ?? ''}`;
  const group = groups.get(key);
  if (group) group.at.push(at);
  else groups.set(key, { binding, at: [at] });
}

function indexOf(notes: readonly NoteRecord[]): NotesIndex {
  let index = indexes.get(notes) ?? sameIndex(notes) ?? undefined;
  if (index) {
    indexes.set(notes, index);
    lastIndexed = { notes, index };
    return index;
  }
  const quick: number[] = [];
  const unbound: number[] = [];
  const none: number[] = [];
  const hiddenGlobal: number[] = [];
  const bound = new Map<string, BindingGroup>();
  const hiddenBound = new Map<string, BindingGroup>();
  for (let at = 0; at < notes.length; at++) {
    const note = notes[at];
    const type = note.contextBinding.type;
    if (!note.archived && !note.isHidden) {
      if (note.quickAccess) quick.push(at);
      else if (!BOUND_TYPES.has(type)) {
        unbound.push(at);
        if (type === 'none') none.push(at);
      } else grouped(bound, note.contextBinding, at);
    } else if (type === 'none') {
      if (note.isHidden === true && !note.archived) hiddenGlobal.push(at);
    } else grouped(hiddenBound, note.contextBinding, at);
  }
  index = {
    quick,
    unbound,
    none,
    bound: [...bound.values()],
    hiddenGlobal,
    hiddenBound: [...hiddenBound.values()],
    lastVisible: null,
    lastHidden: null,
  };
  indexes.set(notes, index);
  lastIndexed = { notes, index };
  return index;
}

/** The notes at the places of `sets`, in list order; the last answer when it holds the same notes. */
function pick(notes: readonly NoteRecord[], sets: number[][], last: NoteRecord[] | null): NoteRecord[] {
  const filled = sets.filter((set) => set.length > 0);
  const places = filled.length === 1 ? filled[0] : filled.flat().sort((a, b) => a - b);
  if (last && last.length === places.length && places.every((at, i) => notes[at] === last[i])) return last;
  return places.map((at) => notes[at]);
}

/** The notes that float now, from the active space's notes. */
export function selectVisible(
  notes: readonly NoteRecord[],
  context: NotesContext | null,
  isFocusMode: boolean,
): NoteRecord[] {
  const index = indexOf(notes);
  const sets = [index.quick];
  const minimized = context !== null && (context.is_minimized === true || context.isMinimized === true);
  if (!context || minimized) {
    if (!isFocusMode) sets.push(index.none);
  } else {
    if (!isFocusMode) sets.push(index.unbound);
    const matches = contextMatcher(context);
    for (const group of index.bound) if (matches(group.binding)) sets.push(group.at);
  }
  return (index.lastVisible = pick(notes, sets, index.lastVisible));
}

/**
 * Archived or hidden notes bound to the window in front, the minimized flag and focus mode aside;
 * and hidden global notes wherever the user is, since a global note belongs everywhere and
 * nothing else brings a hidden one back.
 */
export function selectHiddenContext(notes: readonly NoteRecord[], context: NotesContext | null): NoteRecord[] {
  const index = indexOf(notes);
  const sets = [index.hiddenGlobal];
  if (context) {
    const matches = contextMatcher(context);
    for (const group of index.hiddenBound) if (matches(group.binding)) sets.push(group.at);
  }
  return (index.lastHidden = pick(notes, sets, index.lastHidden));
}
