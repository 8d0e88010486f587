import { Node, mergeAttributes } from '@tiptap/core';
import { Placeholder } from '@tiptap/extensions';
import { EditorContent, NodeViewWrapper, ReactNodeViewRenderer, useEditor, type ReactNodeViewProps } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { useEffect, useRef } from 'react';
import { NOTE_LINK_OPTIONS } from '../editor/editorRules';
import { noteIcon } from '../editor/noteIcons';

// A note's title: one line of inline formatting, and a named icon as a block of its own.

export const TITLE_ICON_SIZE_PX = 28;

function TitleIconView({ node }: ReactNodeViewProps) {
  const Icon = noteIcon(node.attrs.name as string);
  return (
    <NodeViewWrapper as="div" data-icon-name={node.attrs.name as string} contentEditable={false}>
      <Icon size={TITLE_ICON_SIZE_PX} />
    </NodeViewWrapper>
  );
}

/** The block form of the editor's icon: a `div` that names the icon; the drawing is made anew. */
export const titleIcon = Node.create({
  name: 'titleIcon',
  group: 'block',
  atom: true,
  selectable: true,
  addAttributes() {
    return {
      name: {
        default: 'Star',
        parseHTML: (element) => element.getAttribute('data-icon-name') || 'Star',
        renderHTML: (attributes) => ({ 'data-icon-name': attributes.name as string }),
      },
    };
  },
  parseHTML() {
    return [{ tag: 'div[data-icon-name]' }];
  },
  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes)];
  },
  addNodeView() {
    return ReactNodeViewRenderer(TitleIconView, { as: 'div' });
  },
});

// One paragraph, with icons before or after it.
const TitleDocument = Node.create({ name: 'doc', topNode: true, content: 'titleIcon* paragraph titleIcon*' });

const leaveOnEnter = Node.create({
  name: 'titleEnter',
  addKeyboardShortcuts() {
    return {
      Enter: () => this.editor.commands.blur(),
      'Shift-Enter': () => this.editor.commands.blur(),
    };
  },
});

export function titleExtensions() {
  return [
    TitleDocument,
    StarterKit.configure({
      document: false,
      heading: false,
      bulletList: false,
      orderedList: false,
      listItem: false,
      listKeymap: false,
      blockquote: false,
      codeBlock: false,
      horizontalRule: false,
      hardBreak: false,
      trailingNode: false,
      link: { openOnClick: false, autolink: false, linkOnPaste: false, ...NOTE_LINK_OPTIONS },
    }),
    titleIcon,
    Placeholder.configure({ placeholder: 'Untitled' }),
    leaveOnEnter,
  ];
}

export interface NoteTitleEditorProps {
  title: string;
  onChange: (html: string) => void;
  className?: string;
}

export function NoteTitleEditor({ title, onChange, className }: NoteTitleEditorProps) {
  const report = useRef(onChange);
  report.current = onChange;
  const editor = useEditor({
    extensions: titleExtensions(),
    content: title,
    editorProps: { attributes: { class: 'outline-none font-semibold text-base', 'aria-label': 'Note title' } },
    onUpdate: ({ editor: changed }) => report.current(changed.getHTML()),
  });

  // A title changed elsewhere (the dashboard, another device) replaces the content quietly and
  // keeps the caret where it was, as far as the new content reaches.
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    const html = editor.getHTML();
    if (title === html || (!title && html === '<p></p>')) return;
    const { from, to } = editor.state.selection;
    editor.commands.setContent(title || '', { emitUpdate: false });
    const end = editor.state.doc.content.size;
    const clamp = (at: number) => Math.max(0, Math.min(at, end));
    try {
      editor.commands.setTextSelection({ from: clamp(from), to: clamp(to) });
    } catch {
      // A place inside an icon has no caret; the editor keeps its own.
    }
  }, [editor, title]);

  return (
    <div className={className} onMouseDown={(event) => event.stopPropagation()}>
      <EditorContent editor={editor} />
    </div>
  );
}
