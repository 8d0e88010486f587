// The underlines of misspelled words: decorations in a plug-in's state, replaced by each scan and
// moved with every edit in between. Setting them is no edit of the note, so undo never sees it.

import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export interface SpellRange {
  from: number;
  to: number;
}

export const spellcheckKey = new PluginKey<DecorationSet>('spellcheckHighlight');
export const MISSPELLED_CLASS = 'spell-misspelled';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    spellcheckHighlight: {
      setSpellRanges: (ranges: SpellRange[]) => ReturnType;
    };
  }
}

export const spellcheckHighlight = Extension.create({
  name: 'spellcheckHighlight',

  addCommands() {
    return {
      setSpellRanges:
        (ranges: SpellRange[]) =>
        ({ tr, dispatch }) => {
          if (dispatch) tr.setMeta(spellcheckKey, ranges).setMeta('addToHistory', false);
          return true;
        },
    };
  },

  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: spellcheckKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, set) {
            const ranges = tr.getMeta(spellcheckKey) as SpellRange[] | undefined;
            if (ranges) {
              return DecorationSet.create(
                tr.doc,
                ranges.map((range) => Decoration.inline(range.from, range.to, { class: MISSPELLED_CLASS })),
              );
            }
            return set.map(tr.mapping, tr.doc);
          },
        },
        props: {
          decorations: (state) => spellcheckKey.getState(state),
        },
      }),
    ];
  },
});

/** A text block's text with one blank per other inline node, and each character's document position. */
export function flattenBlock(block: ProseMirrorNode, contentStart: number): { text: string; positions: number[] } {
  let text = '';
  const positions: number[] = [];
  block.forEach((child, offset) => {
    const at = contentStart + offset;
    if (child.isText) {
      const value = child.text ?? '';
      for (let i = 0; i < value.length; i++) positions.push(at + i);
      text += value;
    } else {
      positions.push(at);
      text += ' ';
    }
  });
  return { text, positions };
}

/** The document range of characters start to end of a flattened block. */
export function blockRange(positions: number[], start: number, end: number): SpellRange {
  return { from: positions[start], to: positions[end - 1] + 1 };
}
