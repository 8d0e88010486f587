// The spell checker's rules on words and text, apart from the editor and the dictionary.

import { DEVICE_KEYS } from '../../foundation/storage';

export const MIN_CHECKED_LENGTH = 3;
export const MAX_SUGGESTIONS = 6;
const MIN_SUGGESTION_LENGTH = 2;

const WORD_CHAR = /[A-Za-z'\u2019-]/;
const CHECKABLE = /^[A-Za-z][A-Za-z'\u2019-]{2,}$/;
/** A scan finds words as an ASCII letter and the word characters after it. */
export const SCAN_PATTERN = /[A-Za-z][A-Za-z'\u2019-]*/g;

/** What the rules need of a Hunspell checker. */
export interface WordChecker {
  correct(word: string): boolean;
  suggest(word: string): string[];
}

export function isWordChar(ch: string | undefined): boolean {
  return ch !== undefined && ch !== '' && WORD_CHAR.test(ch);
}

export function isCheckable(word: string): boolean {
  return CHECKABLE.test(word);
}

/**
 * Suggestions for a misspelled word: the swaps of two neighbouring characters that the checker
 * accepts, then its own suggestions (for a word in lower case only those in lower case), without
 * repeats, at most six.
 */
export function suggestionsFor(word: string, checker: WordChecker): string[] {
  const found: string[] = [];
  for (let i = 0; i + 1 < word.length; i++) {
    const swapped = word.slice(0, i) + word[i + 1] + word[i] + word.slice(i + 2);
    if (swapped !== word && checker.correct(swapped)) found.push(swapped);
  }
  const lowerCase = word === word.toLowerCase();
  for (const suggestion of checker.suggest(word)) {
    if (suggestion.length < MIN_SUGGESTION_LENGTH) continue;
    if (lowerCase && suggestion[0] !== suggestion[0].toLowerCase()) continue;
    found.push(suggestion);
  }
  return [...new Set(found)].slice(0, MAX_SUGGESTIONS);
}

export interface WordAt {
  word: string;
  start: number;
  end: number;
}

/**
 * The word the caret concerns: the run of word characters around it, or, when the caret follows
 * blanks or punctuation, the word just finished before them.
 */
export function wordAtCaret(text: string, caret: number): WordAt | null {
  let at = Math.max(0, Math.min(caret, text.length));
  if (!isWordChar(text[at - 1]) && !isWordChar(text[at])) {
    while (at > 0 && !isWordChar(text[at - 1])) at--;
    if (at === 0) return null;
  }
  let start = at;
  let end = at;
  while (start > 0 && isWordChar(text[start - 1])) start--;
  while (end < text.length && isWordChar(text[end])) end++;
  if (start === end) return null;
  return { word: text.slice(start, end), start, end };
}

/** Every checkable word of a text, in order, with its place. */
export function scanWords(text: string): WordAt[] {
  const words: WordAt[] = [];
  for (const match of text.matchAll(SCAN_PATTERN)) {
    if (isCheckable(match[0])) words.push({ word: match[0], start: match.index, end: match.index + match[0].length });
  }
  return words;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Anchor {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export const POPUP_MARGIN = 8;
export const POPUP_GAP = 6;
export const POPUP_DEFAULT_WIDTH = 200;
export const POPUP_DEFAULT_HEIGHT = 34;
const POPUP_MIN_WIDTH_BOUND = 150;

/**
 * The bounds a popup stays inside: a note's rectangle, or the window 8 pixels in. Of a note that
 * lies partly off the screen, only the part on the screen: the popup must not follow it off.
 */
export function popupBounds(note: Box | null, windowWidth: number, windowHeight: number): Box {
  if (note) {
    return {
      left: Math.max(note.left, 0),
      top: Math.max(note.top, 0),
      right: Math.min(note.right, windowWidth),
      bottom: Math.min(note.bottom, windowHeight),
    };
  }
  return {
    left: POPUP_MARGIN,
    top: POPUP_MARGIN,
    right: windowWidth - POPUP_MARGIN,
    bottom: windowHeight - POPUP_MARGIN,
  };
}

/** Where the suggestion popup goes: centred under the word, above it when there is no room below. */
export function placePopup(
  anchor: Anchor,
  bounds: Box,
  measured: { width: number; height: number } | null,
): { left: number; top: number; maxWidth: number } {
  const maxWidth = Math.max(POPUP_MIN_WIDTH_BOUND, bounds.right - bounds.left - 2 * POPUP_MARGIN);
  const width = Math.min(measured?.width ?? POPUP_DEFAULT_WIDTH, maxWidth);
  const height = measured?.height ?? POPUP_DEFAULT_HEIGHT;
  const centre = (anchor.left + anchor.right) / 2;
  const left = Math.max(bounds.left + POPUP_MARGIN, Math.min(centre - width / 2, bounds.right - width - POPUP_MARGIN));
  let top = anchor.bottom + POPUP_GAP;
  if (top + height > bounds.bottom - POPUP_MARGIN) top = anchor.top - height - POPUP_GAP;
  top = Math.max(bounds.top + POPUP_MARGIN, top);
  return { left, top, maxWidth };
}

const USER_WORDS_KEY = DEVICE_KEYS.spellUserWords;

/** The device's own words; an unreadable list is empty and what is not text is dropped. */
export function readUserWords(storage: Pick<Storage, 'getItem'>): string[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(USER_WORDS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((item): item is string => typeof item === 'string') : [];
  } catch {
    return [];
  }
}

/** The list with the word and its lower-case form added at the end, each only once. */
export function withUserWord(words: readonly string[], word: string): string[] {
  const next = [...words];
  const trimmed = word.trim();
  for (const form of [trimmed, trimmed.toLowerCase()]) if (form && !next.includes(form)) next.push(form);
  return next;
}

/** Saves the list; a storage that refuses it leaves the word accepted for this page only. */
export function writeUserWords(storage: Pick<Storage, 'setItem'>, words: readonly string[]): void {
  try {
    storage.setItem(USER_WORDS_KEY, JSON.stringify(words));
  } catch {
    // the word stays accepted for the page
  }
}
