// The spell check of one editor: underlines from a full scan after typing pauses, and the popup of
// suggestions for the word at the caret. Only the newest scan and the newest caret check apply
// their answer, and the editor's end is tested after every wait.

import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { loadSpellChecker } from './spellDictionary';
import { blockRange, flattenBlock, type SpellRange } from './spellcheckHighlight';
import { isCheckable, readUserWords, scanWords, wordAtCaret, withUserWord, writeUserWords } from './spellRules';
import type { Anchor, Box } from './spellRules';

export const CARET_CHECK_DELAY_MS = 350;
export const SCAN_DELAY_MS = 450;

export interface SpellPopupState {
  word: string;
  from: number;
  to: number;
  anchor: Anchor;
  bounds: Box | null;
  suggestions: string[];
}

export interface SpellCheck {
  state: SpellPopupState | null;
  pick: (suggestion: string) => void;
  addToDictionary: () => void;
  dismiss: () => void;
}

function noteBounds(editor: Editor): Box | null {
  const note = editor.view.dom.closest('[id^="note-"]');
  if (!note) return null;
  const r = note.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
}

export function anchorOf(editor: Editor, from: number, to: number): Anchor {
  const start = editor.view.coordsAtPos(from);
  const end = editor.view.coordsAtPos(to);
  return { top: start.top, bottom: start.bottom, left: start.left, right: end.left };
}

export function useSpellCheck(editor: Editor | null): SpellCheck {
  const [state, setState] = useState<SpellPopupState | null>(null);
  const ignored = useRef(new Set<string>());
  const cache = useRef(new Map<string, boolean>());
  const caretCheckId = useRef(0);
  const scanId = useRef(0);
  const caretTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scanTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const runScan = useRef<() => Promise<void>>(async () => {});

  const dismiss = useCallback(() => {
    clearTimeout(caretTimer.current);
    caretCheckId.current++;
    setState(null);
  }, []);

  useEffect(() => {
    if (!editor) return;
    const gone = () => editor.isDestroyed;

    const caretCheck = async () => {
      const id = ++caretCheckId.current;
      const { selection } = editor.state;
      const $from = selection.$from;
      if (!selection.empty || !$from.parent.isTextblock) {
        setState(null);
        return;
      }
      const { text, positions } = flattenBlock($from.parent, $from.start());
      const before = positions.findIndex((position) => position >= $from.pos);
      const caret = before < 0 ? text.length : before;
      const found = wordAtCaret(text, caret);
      if (!found || !isCheckable(found.word) || ignored.current.has(found.word.toLowerCase())) {
        setState(null);
        return;
      }
      const checker = await loadSpellChecker();
      const suggestions = checker ? await checker.suggestions(found.word) : null;
      if (id !== caretCheckId.current || gone()) return;
      if (!suggestions || suggestions.length === 0) {
        setState(null);
        return;
      }
      const { from, to } = blockRange(positions, found.start, found.end);
      let anchor: Anchor;
      try {
        anchor = anchorOf(editor, from, to);
      } catch {
        setState(null);
        return;
      }
      setState({ word: found.word, from, to, anchor, bounds: noteBounds(editor), suggestions });
    };

    // The checker is asked once per distinct word and editor; the underlines are worked out from
    // the document as it is when the answers come.
    const collect = (ask: Set<string> | null): SpellRange[] => {
      const ranges: SpellRange[] = [];
      editor.state.doc.descendants((node, pos) => {
        if (!node.isTextblock) return true;
        const { text, positions } = flattenBlock(node, pos + 1);
        for (const { word, start, end } of scanWords(text)) {
          if (ignored.current.has(word.toLowerCase())) continue;
          const misspelled = cache.current.get(word);
          if (misspelled === undefined) ask?.add(word);
          else if (misspelled) ranges.push(blockRange(positions, start, end));
        }
        return false;
      });
      return ranges;
    };

    runScan.current = async () => {
      const checker = await loadSpellChecker();
      if (!checker || gone()) return;
      const id = ++scanId.current;
      const unknown = new Set<string>();
      collect(unknown);
      if (unknown.size > 0) {
        const words = [...unknown];
        const flags = await checker.misspelled(words);
        words.forEach((word, i) => cache.current.set(word, flags[i]));
      }
      if (id === scanId.current && !gone()) editor.commands.setSpellRanges(collect(null));
    };

    const onTransaction = ({ transaction }: { transaction: { docChanged: boolean; selectionSet: boolean } }) => {
      if (transaction.docChanged) {
        clearTimeout(caretTimer.current);
        clearTimeout(scanTimer.current);
        caretTimer.current = setTimeout(() => void caretCheck(), CARET_CHECK_DELAY_MS);
        scanTimer.current = setTimeout(() => void runScan.current(), SCAN_DELAY_MS);
      } else if (transaction.selectionSet) {
        void caretCheck();
      }
    };
    editor.on('transaction', onTransaction);
    scanTimer.current = setTimeout(() => void runScan.current(), SCAN_DELAY_MS);
    return () => {
      editor.off('transaction', onTransaction);
      clearTimeout(caretTimer.current);
      clearTimeout(scanTimer.current);
      caretCheckId.current++;
      scanId.current++;
    };
  }, [editor]);

  const pick = useCallback(
    (suggestion: string) => {
      if (!editor || !state) return;
      editor.chain().focus().insertContentAt({ from: state.from, to: state.to }, suggestion).run();
      dismiss();
    },
    [editor, state, dismiss],
  );

  const addToDictionary = useCallback(() => {
    if (!state) return;
    const { word } = state;
    const lower = word.toLowerCase();
    ignored.current.add(lower);
    cache.current.set(word, false);
    cache.current.set(lower, false);
    writeUserWords(window.localStorage, withUserWord(readUserWords(window.localStorage), word));
    void loadSpellChecker().then((checker) => checker?.add([word.trim(), lower.trim()]));
    dismiss();
    void runScan.current();
  }, [state, dismiss]);

  // A press outside the popup or Escape closes it.
  useEffect(() => {
    if (!state) return;
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Element) || !event.target.closest('[data-spellcheck-popup]')) dismiss();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dismiss();
    };
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [state, dismiss]);

  return { state, pick, addToDictionary, dismiss };
}
