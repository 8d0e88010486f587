// An icon inside a line of text: an atom stored as a span that names the icon twice (the name is
// all that is kept; the drawing is made again from the table on every load).

import { mergeAttributes, Node } from '@tiptap/core';
import { NodeViewWrapper, ReactNodeViewRenderer, type ReactNodeViewProps } from '@tiptap/react';
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { noteIcon } from './noteIcons';

export const ICON_SIZE_PX = 24;

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    inlineIcon: {
      insertIcon: (name: string) => ReturnType;
    };
  }
}

const drawings = new Map<string, string>();

/** The icon's SVG markup, drawn once per name (the stored HTML carries the drawing). */
function iconMarkup(name: string): string {
  let markup = drawings.get(name);
  if (markup === undefined) {
    const holder = document.createElement('span');
    const root = createRoot(holder);
    flushSync(() => root.render(createElement(noteIcon(name), { size: ICON_SIZE_PX })));
    markup = holder.innerHTML;
    root.unmount();
    drawings.set(name, markup);
  }
  return markup;
}

function IconView({ node }: ReactNodeViewProps) {
  const Icon = noteIcon(node.attrs.name as string);
  return (
    <NodeViewWrapper as="span" className="inline-icon" data-icon-name={node.attrs.name as string}>
      <Icon size={ICON_SIZE_PX} />
    </NodeViewWrapper>
  );
}

export const inlineIcon = Node.create({
  name: 'inlineIcon',
  group: 'inline',
  inline: true,
  atom: true,

  addAttributes() {
    return {
      name: {
        default: 'Star',
        // Shown notes lose `name` to the sanitizer; `data-icon-name` carries the same.
        parseHTML: (element) => element.getAttribute('name') || element.getAttribute('data-icon-name') || 'Star',
      },
    };
  },

  parseHTML() {
    return [{ tag: 'span[data-icon-name]' }];
  },

  renderHTML({ node, HTMLAttributes }) {
    const name = node.attrs.name as string;
    const span = document.createElement('span');
    for (const [key, value] of Object.entries(mergeAttributes(HTMLAttributes, { name, 'data-icon-name': name }))) {
      span.setAttribute(key, String(value));
    }
    // The drawing is our own markup from the table, never text from the note.
    span.innerHTML = iconMarkup(name);
    return { dom: span };
  },

  addNodeView() {
    return ReactNodeViewRenderer(IconView, { as: 'span' });
  },

  addCommands() {
    return {
      insertIcon:
        (name: string) =>
        ({ commands }) =>
          commands.insertContent({ type: this.name, attrs: { name } }),
    };
  },
});
