import dictionary from 'dictionary-en';
import nspell from 'nspell';
import { describe, expect, it } from 'vitest';
import {
  isCheckable, placePopup, popupBounds, readUserWords, scanWords, suggestionsFor, withUserWord, wordAtCaret,
} from './spellRules';

const text = new TextDecoder();
const checker = nspell(text.decode(dictionary.aff), text.decode(dictionary.dic));

describe('words', () => {
  it.each([
    ['teh', true],
    ['te', false],
    ["don't", true],
    ['well-known', true],
    ['1st', false],
    ['-abc', false],
    ['caf\u00e9', false],
  ])('%s is checkable: %s', (word, checkable) => {
    expect(isCheckable(word)).toBe(checkable);
  });

  it('splits words at letters outside A-Z and checks each piece of three letters or more', () => {
    expect(scanWords('na\u00efve caf\u00e9s xyzq 42abc ok').map((w) => w.word)).toEqual(['caf', 'xyzq', 'abc']);
  });

  it.each([
    ['teh', 3, 'teh'],
    ['teh ', 4, 'teh'],
    ['teh, ', 5, 'teh'],
    ['a teh word', 4, 'teh'],
    ['a teh word', 2, 'teh'],
    ['   ', 2, null],
  ])('in %j with the caret at %i the word is %s', (text, caret, word) => {
    expect(wordAtCaret(text, caret)?.word ?? null).toBe(word);
  });
});

describe('suggestions from the real dictionary', () => {
  it('offers a swap of neighbouring letters first', () => {
    expect(checker.correct('teh')).toBe(false);
    expect(suggestionsFor('teh', checker)[0]).toBe('the');
  });

  it('offers a lower-case word no capitalised suggestion, at most six', () => {
    for (const word of ['teh', 'recieve', 'londn', 'jonh']) {
      const found = suggestionsFor(word, checker);
      expect(found.length).toBeLessThanOrEqual(6);
      expect(found.filter((s) => s[0] !== s[0].toLowerCase())).toEqual([]);
    }
    expect(suggestionsFor('Londn', checker)).toContain('London');
  });
});

describe('user words', () => {
  it('reads only the texts of a stored list and treats anything unreadable as empty', () => {
    const stored = (value: string | null) => ({ getItem: () => value });
    expect(readUserWords(stored('["Pivra", 3, null, "zelvo"]'))).toEqual(['Pivra', 'zelvo']);
    expect(readUserWords(stored('{broken'))).toEqual([]);
    expect(readUserWords(stored('{"a":1}'))).toEqual([]);
    expect(readUserWords(stored(null))).toEqual([]);
  });

  it('adds a word in its own form and in lower case, each once', () => {
    expect(withUserWord(['pivra'], ' Pivra ')).toEqual(['pivra', 'Pivra']);
    expect(withUserWord(['Pivra', 'pivra'], 'Pivra')).toEqual(['Pivra', 'pivra']);
    expect(withUserWord([], 'zelvo')).toEqual(['zelvo']);
  });
});

describe('popup placement', () => {
  const bounds = { left: 100, top: 100, right: 500, bottom: 400 };
  it.each([
    ['centred under the word', { top: 200, bottom: 220, left: 290, right: 310 }, null, { left: 200, top: 226 }],
    ['held inside on the left', { top: 200, bottom: 220, left: 100, right: 120 }, null, { left: 108, top: 226 }],
    ['held inside on the right', { top: 200, bottom: 220, left: 480, right: 500 }, null, { left: 292, top: 226 }],
    ['above when there is no room below', { top: 370, bottom: 390, left: 290, right: 310 }, { width: 100, height: 50 }, { left: 250, top: 314 }],
    ['never over the top edge', { top: 110, bottom: 390, left: 290, right: 310 }, { width: 100, height: 50 }, { left: 250, top: 108 }],
  ])('%s', (_name, anchor, measured, expected) => {
    const place = placePopup(anchor, bounds, measured);
    expect({ left: place.left, top: place.top }).toEqual(expected);
    expect(place.maxWidth).toBe(384);
  });

  it('keeps to the window 8 pixels in without a note, and a narrow note still allows 150 pixels', () => {
    expect(popupBounds(null, 800, 600)).toEqual({ left: 8, top: 8, right: 792, bottom: 592 });
    // A note hanging over the bottom right corner: its part on the screen.
    expect(popupBounds({ left: 600, top: 450, right: 1000, bottom: 750 }, 800, 600)).toEqual({ left: 600, top: 450, right: 800, bottom: 600 });
    expect(placePopup({ top: 0, bottom: 10, left: 0, right: 10 }, { left: 0, top: 0, right: 100, bottom: 500 }, null).maxWidth).toBe(150);
  });
});
