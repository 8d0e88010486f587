// "/" at the start of a block or after a blank opens a list of block commands at the caret; the
// editor component draws the list from the state this extension reports.

import { Extension, type Editor, type Range } from '@tiptap/core';
import { PluginKey } from '@tiptap/pm/state';
import Suggestion, { type SuggestionKeyDownProps, type SuggestionProps } from '@tiptap/suggestion';
import { filterSlashCommands } from './editorRules';

export interface SlashCommand {
  title: string;
  description: string;
  run: (editor: Editor) => void;
}

export const SLASH_COMMANDS: readonly SlashCommand[] = [
  { title: 'Text', description: 'Just start typing with plain text.', run: (e) => e.chain().focus().setParagraph().run() },
  { title: 'Heading 1', description: 'Big section heading.', run: (e) => e.chain().focus().setHeading({ level: 1 }).run() },
  { title: 'Heading 2', description: 'Medium section heading.', run: (e) => e.chain().focus().setHeading({ level: 2 }).run() },
  { title: 'Bullet List', description: 'Create a simple bulleted list.', run: (e) => e.chain().focus().toggleBulletList().run() },
  { title: 'Numbered List', description: 'Create a list with numbering.', run: (e) => e.chain().focus().toggleOrderedList().run() },
  { title: 'To-Do List', description: 'Track tasks with a checklist.', run: (e) => e.chain().focus().toggleTaskList().run() },
  { title: 'Quote', description: 'Capture a quotation.', run: (e) => e.chain().focus().toggleBlockquote().run() },
  { title: 'Code Block', description: 'Code snippet with syntax highlighting.', run: (e) => e.chain().focus().toggleCodeBlock().run() },
  { title: 'Divider', description: 'Visually divide sections.', run: (e) => e.chain().focus().setHorizontalRule().run() },
];

export interface SlashListState {
  items: SlashCommand[];
  /** Runs a command after deleting the "/" and the text typed after it. */
  choose: (item: SlashCommand) => void;
  clientRect: (() => DOMRect | null) | null;
}

export interface SlashHandlers {
  onChange: (state: SlashListState | null) => void;
  /** Arrow keys, Enter and Escape while the list shows; true when the key was used. */
  onKeyDown: (event: KeyboardEvent) => boolean;
}

export const slashKey = new PluginKey('slashCommand');

// The handlers are reached through a function: options are merged as copies, so an object handed
// in would not see later changes.
export const slashCommand = Extension.create<{ handlers: () => SlashHandlers | null }>({
  name: 'slashCommand',

  addOptions() {
    return { handlers: () => null };
  },

  addProseMirrorPlugins() {
    const handlers = this.options.handlers;
    const report = (props: SuggestionProps<SlashCommand, SlashCommand>) =>
      handlers()?.onChange({
        items: props.items,
        choose: (item) => props.command(item),
        clientRect: props.clientRect ?? null,
      });
    return [
      Suggestion<SlashCommand, SlashCommand>({
        editor: this.editor,
        pluginKey: slashKey,
        char: '/',
        allowSpaces: false,
        allowedPrefixes: [' ', '\u00a0'],
        items: ({ query }) => filterSlashCommands(SLASH_COMMANDS, query),
        command: ({ editor, range, props }: { editor: Editor; range: Range; props: SlashCommand }) => {
          editor.chain().focus().deleteRange(range).run();
          props.run(editor);
        },
        render: () => ({
          onStart: report,
          onUpdate: report,
          onExit: () => handlers()?.onChange(null),
          onKeyDown: ({ event }: SuggestionKeyDownProps) => {
            if (event.key === 'Escape') {
              handlers()?.onChange(null);
              return true;
            }
            return handlers()?.onKeyDown(event) ?? false;
          },
        }),
      }),
    ];
  },
});
