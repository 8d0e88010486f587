import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSpellCheckerForTests, type PageChecker } from './spellDictionary';
import { spellcheckHighlight } from './spellcheckHighlight';
import { CARET_CHECK_DELAY_MS, SCAN_DELAY_MS, useSpellCheck } from './useSpellCheck';

beforeAll(() => {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
  Range.prototype.getClientRects = () => [rect()] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect as () => DOMRect;
});

/** A checker that knows a few words and suggests from a table. */
function fakeChecker(known: string[]) {
  const words = new Set(known);
  const checker: PageChecker = {
    misspelled: async (list) => list.map((word) => !words.has(word)),
    suggestions: async (word) => (words.has(word) ? null : word === 'wrod' ? ['word'] : ['the']),
    add: (list) => list.forEach((word) => words.add(word)),
  };
  return checker;
}

let editor: Editor;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetSpellCheckerForTests(fakeChecker(['the', 'word', 'and']));
});
afterEach(() => {
  editor?.destroy();
  vi.useRealTimers();
});

function start(html: string) {
  editor = new Editor({ element: document.createElement('div'), extensions: [StarterKit, spellcheckHighlight], content: html });
  return renderHook(() => useSpellCheck(editor));
}

const underlined = () => Array.from(editor.view.dom.querySelectorAll('.spell-misspelled')).map((s) => s.textContent);

/** The document position just after the first occurrence of the text. */
function after(text: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    const at = node.isText ? (node.text ?? '').indexOf(text) : -1;
    if (found < 0 && at >= 0) found = pos + at + text.length;
  });
  return found;
}

describe('useSpellCheck', () => {
  it('underlines checkable misspellings once typing pauses, and moves them with edits', async () => {
    start('<p>te teh and wrod</p>');
    editor.commands.insertContentAt(after('wrod'), ' x');
    await act(() => vi.advanceTimersByTimeAsync(SCAN_DELAY_MS - 1));
    expect(underlined()).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(underlined()).toEqual(['teh', 'wrod']);

    editor.commands.insertContentAt(1, 'the ');
    expect(underlined()).toEqual(['teh', 'wrod']);
    expect(editor.can().undo()).toBe(true);
    editor.commands.undo();
    editor.commands.undo();
    expect(editor.getText()).toBe('te teh and wrod');
    expect(underlined()).toEqual(['teh', 'wrod']);
  });

  it('shows the popup for the word before the caret, and only the newest check answers', async () => {
    // A loading that waits: both checks below are under way when it ends.
    let release: (checker: PageChecker) => void = () => {};
    resetSpellCheckerForTests(new Promise<PageChecker>((resolve) => (release = resolve)));
    const view = start('<p>teh and wrod.</p>');

    editor.commands.setTextSelection(after('teh'));
    editor.commands.setTextSelection(after('wrod.'));
    await act(async () => release(fakeChecker(['the', 'word', 'and'])));
    expect(view.result.current.state?.word).toBe('wrod');
    expect(view.result.current.state?.suggestions).toEqual(['word']);
  });

  it('Add keeps the word and its lower-case form for good and clears its underline at once', async () => {
    const view = start('<p>Teh and Teh</p>');
    await act(() => vi.advanceTimersByTimeAsync(SCAN_DELAY_MS));
    expect(underlined()).toEqual(['Teh', 'Teh']);
    editor.commands.setTextSelection(after('Teh'));
    await act(() => vi.advanceTimersByTimeAsync(CARET_CHECK_DELAY_MS));
    expect(view.result.current.state?.word).toBe('Teh');

    await act(async () => view.result.current.addToDictionary());
    expect(view.result.current.state).toBeNull();
    expect(underlined()).toEqual([]);
    expect(JSON.parse(localStorage.getItem('pivra-spell-user-words') ?? '[]')).toEqual(['Teh', 'teh']);
  });
});
