// The editor of a note's body. It keeps no note of its own: the host gives the HTML and is told
// every change. What it offers is fixed here: the capabilities (anything else in incoming HTML is
// dropped by the schema), the menus, slash commands, pictures, icons and emoji, focus mode and the
// spell check.

import { mergeAttributes, type Editor } from '@tiptap/core';
import type { Transaction } from '@tiptap/pm/state';
import Image from '@tiptap/extension-image';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import Typography from '@tiptap/extension-typography';
import { Focus, Placeholder } from '@tiptap/extensions';
import { EditorContent, useEditor, useEditorState } from '@tiptap/react';
import { BubbleMenu, FloatingMenu } from '@tiptap/react/menus';
import StarterKit from '@tiptap/starter-kit';
import {
  Bold, Check, Code, Focus as FocusIcon, Heading1, Heading2, ImagePlus, Italic, Link, List,
  ListOrdered, ListTodo, Maximize2, Pencil, Smile, SmilePlus, Strikethrough, Trash2, Unlink, X,
} from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { openExternalUrl } from '../../bridge';
import { extractTextFromImage } from '../../foundation/ai/aiService';
import { isNoBackendFailure, NO_BACKEND_TEXT } from '../../foundation/api/apiBase';
import { isLostPictureAddress, LOST_PICTURE_SRC, LOST_PICTURE_TEXT } from '../../foundation/html';
import { LAYER } from '../../foundation/layers';
import { placeNear, pointBox, SCREEN_MARGIN, type Box } from '../../foundation/placement';
import { sendWindowEvent } from '../../foundation/storage';
import { useTheme } from '../../foundation/theme/ThemeProvider';
import { usePlaced } from '../../foundation/ui/usePlaced';
import { usePopupHost } from '../../foundation/ui/usePopupHost';
import { cn, compressBase64Image, compressImageAndGetBase64 } from '../../foundation/utils';
import {
  droppedFileKind, droppedPictureAddress, extractedTextHtml, isAllowedPictureAddress, normalizeLinkAddress,
  NOTE_LINK_OPTIONS, separatedFromBefore,
} from './editorRules';
import { ImageLightbox } from './ImageLightbox';
import { addressesToKeep, keepPictures, pictureToKeep, withKeptPictures } from './keptPictures';
import { PictureMoveHandle } from './PictureMoveHandle';
import { captureScreenPicture } from './screenPicture';
import { inlineIcon } from './inlineIcon';
import { NOTE_ICONS } from './noteIcons';
import { slashCommand, type SlashHandlers, type SlashListState } from './slashCommand';
import { spellcheckHighlight } from './spellcheckHighlight';
import { SpellSuggestionPopup } from './SpellSuggestionPopup';
import { useSpellCheck } from './useSpellCheck';

const EmojiPicker = lazy(() => import('emoji-picker-react'));

export const ZONE = 'interaction-zone';
// The menus are drawn in the editor's popup host, fixed on the page, and flip and shift to stay
// whole on the screen.
const MENU_OPTIONS = {
  strategy: 'fixed',
  flip: { padding: SCREEN_MARGIN },
  shift: { padding: SCREEN_MARGIN },
} as const;
const IMAGE_STYLE =
  'display: block; margin: 0.75rem 0; max-width: min(320px, 100%); max-height: 192px; width: auto; height: auto; border-radius: 0.5rem;';

const ACTIVE_FORMATS: ReadonlyArray<readonly [string, Record<string, unknown>?]> = [
  ['bold'], ['italic'], ['strike'], ['heading', { level: 1 }], ['heading', { level: 2 }], ['bulletList'],
  ['orderedList'], ['taskList'], ['codeBlock'], ['link'], ['image'],
];

export interface RichNoteEditorProps {
  content: string;
  onChange: (html: string) => void;
  fontSize?: string;
  onRegisterInsertImage?: (insert: (src: string) => void) => void;
  onRegisterInsertText?: (insert: (text: string) => void) => void;
  /** The stacking level of the editor's menus and pickers: a floating note's unless told. */
  popupLayer?: number;
}

/** Opens a link of a note on the desktop, as a web address unless it names its own scheme. */
export function openNoteLink(href: string): void {
  openExternalUrl(normalizeLinkAddress(href)).catch((error: unknown) => console.error('Failed to open link:', error));
}

/**
 * A document position that follows the edits made after it was taken, for what lands there after
 * a wait (a dropped file being read while the user types on). Answers the place when called, and
 * stops following it then.
 */
function followPosition(editor: Editor, at: number): () => number {
  let place = at;
  const follow = ({ transaction }: { transaction: Transaction }) => {
    place = transaction.mapping.map(place);
  };
  editor.on('transaction', follow);
  return () => {
    editor.off('transaction', follow);
    return Math.min(place, editor.state.doc.content.size);
  };
}

const LOST_PICTURE_ATTRIBUTE = 'data-lost-picture';

/** A picture in a note's editor: a picture that was saved with an address that died shows the placeholder. */
const notePicture = Image.configure({ inline: false, allowBase64: true, HTMLAttributes: { style: IMAGE_STYLE } }).extend({
  draggable: false,
  // Pictures come from the web, the clipboard or a capture: any other address is dropped.
  parseHTML() {
    return [
      {
        tag: 'img[src]',
        getAttrs: (element) => (isAllowedPictureAddress(element.getAttribute('src') ?? '') ? null : false),
      },
    ];
  },
  addNodeView() {
    return ({ node, HTMLAttributes }) => {
      const img = document.createElement('img');
      img.draggable = false;
      for (const [name, value] of Object.entries(mergeAttributes(this.options.HTMLAttributes, HTMLAttributes))) {
        if (value !== null && value !== undefined) img.setAttribute(name, String(value));
      }
      // Only what is shown changes: the note keeps the address it was saved with.
      if (isLostPictureAddress(String(node.attrs.src ?? ''))) {
        img.setAttribute('src', LOST_PICTURE_SRC);
        img.setAttribute('alt', LOST_PICTURE_TEXT);
        img.setAttribute('title', LOST_PICTURE_TEXT);
        img.setAttribute(LOST_PICTURE_ATTRIBUTE, 'true');
      }
      return { dom: img };
    };
  },
});

export function buildExtensions(slashHandlers: { current: SlashHandlers | null }) {
  const handlers = () => slashHandlers.current;
  return [
    StarterKit.configure({
      heading: { levels: [1, 2] },
      dropcursor: { width: 3, color: 'var(--color-pv-accent, #6366f1)', class: 'note-image-drop-indicator' },
      link: { openOnClick: false, autolink: true, linkOnPaste: true, ...NOTE_LINK_OPTIONS },
    }),
    TaskList,
    TaskItem.configure({ nested: true }),
    notePicture,
    Typography,
    Placeholder.configure({ placeholder: 'Start typing...' }),
    Focus.configure({ className: 'is-focused', mode: 'all' }),
    inlineIcon,
    spellcheckHighlight,
    slashCommand.configure({ handlers }),
  ];
}

function MenuButton({
  title,
  active,
  onPress,
  children,
}: {
  title: string;
  active?: boolean;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className={cn('rounded p-1.5 hover:bg-black/10', active && 'bg-pv-accent/20 text-pv-accent')}
      onMouseDown={(event) => {
        event.preventDefault();
        onPress();
      }}
    >
      {children}
    </button>
  );
}

export function RichNoteEditor({
  content, onChange, fontSize, onRegisterInsertImage, onRegisterInsertText, popupLayer = LAYER.notePopups,
}: RichNoteEditorProps) {
  const { theme } = useTheme();
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  const slashHandlers = useRef<SlashHandlers | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const editorRef = useRef<Editor | null>(null);
  const wrapper = useRef<HTMLDivElement>(null);
  const popupHost = usePopupHost(popupLayer);
  const popupHostRef = useRef(popupHost);
  popupHostRef.current = popupHost;
  const appendMenu = useCallback(() => popupHostRef.current ?? document.body, []);
  // The body as this editor last handed it to the host: the host giving it back is no change.
  const emitted = useRef<string | null>(null);

  const [slash, setSlash] = useState<SlashListState | null>(null);
  const [slashIndex, setSlashIndex] = useState(0);
  const [linkField, setLinkField] = useState<string | null>(null);
  const [viewing, setViewing] = useState<string | null>(null);
  const [emojiOpen, setEmojiOpen] = useState(false);
  const [iconsOpen, setIconsOpen] = useState(false);
  const [pictureMenuOpen, setPictureMenuOpen] = useState(false);
  const [focusMode, setFocusMode] = useState(false);
  const [dragDepth, setDragDepth] = useState(0);

  const insertPicture = useCallback((src: string, at?: number) => {
    const editor = editorRef.current;
    if (!editor || editor.isDestroyed) return;
    const chain = editor.chain().focus();
    if (at === undefined) chain.setImage({ src }).run();
    else chain.insertContentAt(at, { type: 'image', attrs: { src } }).run();
  }, []);

  const insertText = useCallback((text: string, at?: number) => {
    const editor = editorRef.current;
    if (!text || !editor || editor.isDestroyed) return;
    // A text node holds characters: nothing in the text is ever read as markup.
    const node = { type: 'text', text };
    if (at === undefined) editor.chain().focus().insertContent(node).run();
    else editor.chain().focus().insertContentAt(at, node).run();
  }, []);

  const editor = useEditor({
    extensions: buildExtensions(slashHandlers),
    content,
    editorProps: {
      attributes: { spellcheck: 'false', 'aria-label': 'Note text', class: cn('outline-none min-h-[160px]', fontSize) },
      handlePaste: (view, event, slice) => {
        const items = Array.from(event.clipboardData?.items ?? []).filter((item) => item.type.startsWith('image/'));
        if (items.length === 0) {
          // Pictures pasted as markup: a web page's, or the web view's own paste of a picture,
          // which it names by an address of this page only. They go in once they are read.
          const addresses = addressesToKeep(slice);
          if (addresses.length === 0) return false;
          void keepPictures(addresses).then((kept) => {
            if (view.isDestroyed) return;
            const tr = view.state.tr.replaceSelection(withKeptPictures(slice, kept));
            view.dispatch(tr.scrollIntoView().setMeta('paste', true).setMeta('uiEvent', 'paste'));
          });
          return true;
        }
        for (const item of items) {
          const file = item.getAsFile();
          if (!file) continue;
          compressImageAndGetBase64(file)
            .then((url) => url && insertPicture(url))
            .catch((error: unknown) => console.error('Paste image error', error));
        }
        return true;
      },
      handleDrop: (view, event, _slice, moved) => {
        if (moved) return false;
        setDragDepth(0);
        const point = view.posAtCoords({ left: event.clientX, top: event.clientY });
        const at = point?.pos ?? view.state.selection.anchor;
        const editor = editorRef.current;
        if (!editor) return false;
        const files = Array.from(event.dataTransfer?.files ?? []);
        let took = false;
        for (const file of files) {
          const kind = droppedFileKind(file);
          if (kind === 'image') {
            took = true;
            const place = followPosition(editor, at);
            compressImageAndGetBase64(file)
              .then((url) => url && insertPicture(url, place()))
              .catch((error: unknown) => console.error('Drop image error', error))
              .finally(place);
          } else if (kind === 'text') {
            took = true;
            const place = followPosition(editor, at);
            file
              .text()
              .then((text) => insertText(text, place()))
              .catch(() => undefined)
              .finally(place);
          }
        }
        if (took) return true;
        const data = event.dataTransfer;
        const address = droppedPictureAddress({
          html: data?.getData('text/html'),
          uriList: data?.getData('text/uri-list'),
          text: data?.getData('text/plain'),
        });
        if (!address) return false;
        const place = followPosition(editor, at);
        void pictureToKeep(address)
          .then((src) => src && insertPicture(src, place()))
          .finally(place);
        return true;
      },
      handleDOMEvents: {
        click: (_view, event) => {
          if (event.target instanceof HTMLImageElement && event.target.hasAttribute(LOST_PICTURE_ATTRIBUTE)) return false;
          if (event.target instanceof HTMLImageElement) {
            setViewing(event.target.getAttribute('src'));
            return false;
          }
          const link = event.target instanceof Element ? event.target.closest('a') : null;
          if (!link) return false;
          event.preventDefault();
          const href = link.getAttribute('href');
          if (href) openNoteLink(href);
          return true;
        },
      },
    },
    onUpdate: ({ editor }) => {
      emitted.current = editor.getHTML();
      onChangeRef.current(emitted.current);
    },
  });
  editorRef.current = editor;

  // The editor does not draw this component again on its own: the menus' highlights and link
  // items follow the formats at the selection through this key.
  useEditorState({
    editor,
    selector: ({ editor: e }) =>
      e
        ? ACTIVE_FORMATS.map(([name, attributes]) => (e.isActive(name, attributes) ? '1' : '0')).join('') +
          String(e.getAttributes('link').href ?? '')
        : '',
  });

  // The host's content wins when it differs, without telling the host back; an empty body against
  // an empty paragraph is the same note and leaves the caret where it is.
  useEffect(() => {
    if (!editor || editor.isDestroyed || content === emitted.current) return;
    const current = editor.getHTML();
    if (content === current) return;
    if (!content && current === '<p></p>') return;
    editor.commands.setContent(content, { emitUpdate: false });
    emitted.current = null;
  }, [content, editor]);

  useEffect(() => {
    if (!editor) return;
    onRegisterInsertImage?.((src) => void pictureToKeep(src).then((kept) => kept && insertPicture(kept)));
    onRegisterInsertText?.((text) => {
      if (!text || editor.isDestroyed) return;
      const { $from } = editor.state.selection;
      // Only the text block's own characters count: a new paragraph needs no space.
      insertText(separatedFromBefore($from.parent.textBetween(0, $from.parentOffset, undefined, '\ufffc'), text));
    });
  }, [editor, onRegisterInsertImage, onRegisterInsertText, insertPicture, insertText]);

  useEffect(() => {
    if (!editor) return;
    const close = () => setPictureMenuOpen(false);
    editor.on('selectionUpdate', close);
    return () => void editor.off('selectionUpdate', close);
  }, [editor]);

  slashHandlers.current = {
    onChange: (state) => {
      setSlash(state);
      setSlashIndex(0);
    },
    onKeyDown: (event) => {
      if (!slash) return false;
      const count = slash.items.length;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        if (count > 0) setSlashIndex((i) => (i + (event.key === 'ArrowDown' ? 1 : count - 1)) % count);
        return true;
      }
      if (event.key === 'Enter') {
        const item = slash.items[slashIndex];
        if (item) slash.choose(item);
        return true;
      }
      return false;
    },
  };

  const spell = useSpellCheck(editor);

  const applyLink = useCallback(() => {
    if (!editor || linkField === null) return;
    const value = linkField.trim();
    const chain = editor.chain().focus().extendMarkRange('link');
    if (value === '') chain.unsetLink().run();
    else chain.setLink({ href: normalizeLinkAddress(value) }).run();
    setLinkField(null);
  }, [editor, linkField]);

  const screenshot = useCallback(async () => {
    setPictureMenuOpen(false);
    const picture = await captureScreenPicture();
    // A screen is megabytes as PNG: reduced as the capture's screen pictures are, to stay with the note.
    if (picture) insertPicture(await compressBase64Image(picture));
  }, [insertPicture]);

  const extractText = useCallback(
    async (src: string) => {
      try {
        const text = await extractTextFromImage(src);
        const current = editorRef.current;
        if (!text || !current || current.isDestroyed) return;
        current.chain().focus().insertContent(extractedTextHtml(text)).run();
        sendWindowEvent('pivra-toast', {
          title: 'OCR Complete',
          message: 'Extracted text inserted into note.',
          type: 'info',
          skipHistory: true,
        });
      } catch (error) {
        console.error('Failed to extract text from image', error);
        if (isNoBackendFailure(error)) sendWindowEvent('pivra-toast', { message: NO_BACKEND_TEXT, type: 'warning' });
      }
    },
    [],
  );

  const deletePicture = useCallback(
    (src: string) => {
      if (!editor) return;
      const { tr } = editor.state;
      const places: number[] = [];
      editor.state.doc.descendants((node, pos) => {
        if (node.type.name === 'image' && node.attrs.src === src) places.push(pos);
      });
      for (const pos of places.reverse()) tr.delete(pos, pos + 1);
      editor.view.dispatch(tr);
    },
    [editor],
  );

  const insertMenu = useMemo(
    () =>
      editor
        ? [
            { title: 'Heading 1', icon: <Heading1 size={16} />, active: () => editor.isActive('heading', { level: 1 }), run: () => editor.chain().focus().toggleHeading({ level: 1 }).run() },
            { title: 'Heading 2', icon: <Heading2 size={16} />, active: () => editor.isActive('heading', { level: 2 }), run: () => editor.chain().focus().toggleHeading({ level: 2 }).run() },
            { title: 'Bullet List', icon: <List size={16} />, active: () => editor.isActive('bulletList'), run: () => editor.chain().focus().toggleBulletList().run() },
            { title: 'Numbered List', icon: <ListOrdered size={16} />, active: () => editor.isActive('orderedList'), run: () => editor.chain().focus().toggleOrderedList().run() },
            { title: 'To-Do List', icon: <ListTodo size={16} />, active: () => editor.isActive('taskList'), run: () => editor.chain().focus().toggleTaskList().run() },
            { title: 'Code Block', icon: <Code size={16} />, active: () => editor.isActive('codeBlock'), run: () => editor.chain().focus().toggleCodeBlock().run() },
          ]
        : [],
    [editor],
  );

  if (!editor) return null;

  const pictureChoices = (
    <>
      <MenuButton title="Add Image or Screenshot" active={pictureMenuOpen} onPress={() => setPictureMenuOpen((open) => !open)}>
        <ImagePlus size={16} />
      </MenuButton>
      <MenuButton title="Emoji" active={emojiOpen} onPress={() => setEmojiOpen((open) => !open)}>
        <SmilePlus size={16} />
      </MenuButton>
    </>
  );

  const onLink = editor.isActive('link');
  const linkHref = (editor.getAttributes('link').href as string | undefined) ?? '';

  return (
    <div
      ref={wrapper}
      className={cn('rich-note-editor relative', focusMode && 'focus-mode-active')}
      onMouseDown={(event) => event.stopPropagation()}
      onDragEnter={() => setDragDepth((depth) => depth + 1)}
      onDragLeave={() => setDragDepth((depth) => Math.max(0, depth - 1))}
      onDrop={() => setDragDepth(0)}
    >
      <BubbleMenu
        editor={editor}
        shouldShow={({ editor: e }) => e.isActive('image')}
        className={ZONE}
        appendTo={appendMenu}
        options={MENU_OPTIONS}
      >
        <div className="flex gap-1 rounded-lg border bg-white p-1 shadow-lg dark:bg-neutral-900">
          <MenuButton title="View Fullsize" onPress={() => setViewing(editor.getAttributes('image').src as string)}>
            <Maximize2 size={16} />
          </MenuButton>
          <MenuButton title="Delete Image" onPress={() => editor.chain().focus().deleteSelection().run()}>
            <Trash2 size={16} />
          </MenuButton>
        </div>
      </BubbleMenu>

      <BubbleMenu
        editor={editor}
        shouldShow={({ editor: e, state }) =>
          !e.isActive('image') && (!state.selection.empty || e.isActive('link') || linkField !== null)
        }
        className={ZONE}
        appendTo={appendMenu}
        options={MENU_OPTIONS}
      >
        <div className="flex flex-wrap items-center gap-1 rounded-lg border bg-white p-1 shadow-lg dark:bg-neutral-900">
          {linkField !== null ? (
            <>
              <input
                autoFocus
                className="rounded border px-2 py-1 text-sm"
                placeholder="https://..."
                value={linkField}
                onChange={(event) => setLinkField(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    applyLink();
                  } else if (event.key === 'Escape') {
                    setLinkField(null);
                    editor.commands.focus();
                  }
                }}
              />
              <MenuButton title="Apply" onPress={applyLink}>
                <Check size={16} />
              </MenuButton>
              <MenuButton title="Cancel" onPress={() => setLinkField(null)}>
                <X size={16} />
              </MenuButton>
            </>
          ) : (
            <>
              {onLink && (
                <>
                  <button type="button" title="Open link in browser" className="max-w-40 truncate text-xs underline" onMouseDown={(event) => { event.preventDefault(); openNoteLink(linkHref); }}>
                    {linkHref}
                  </button>
                  <MenuButton title="Edit Link" onPress={() => setLinkField(linkHref)}>
                    <Pencil size={16} />
                  </MenuButton>
                  <MenuButton title="Remove Link" onPress={() => editor.chain().focus().extendMarkRange('link').unsetLink().run()}>
                    <Unlink size={16} />
                  </MenuButton>
                </>
              )}
              <MenuButton title="Bold" active={editor.isActive('bold')} onPress={() => editor.chain().focus().toggleBold().run()}>
                <Bold size={16} />
              </MenuButton>
              <MenuButton title="Italic" active={editor.isActive('italic')} onPress={() => editor.chain().focus().toggleItalic().run()}>
                <Italic size={16} />
              </MenuButton>
              <MenuButton title="Strikethrough" active={editor.isActive('strike')} onPress={() => editor.chain().focus().toggleStrike().run()}>
                <Strikethrough size={16} />
              </MenuButton>
              {!onLink && (
                <MenuButton title="Link" onPress={() => setLinkField('')}>
                  <Link size={16} />
                </MenuButton>
              )}
              {insertMenu.map((item) => (
                <MenuButton key={item.title} title={item.title} active={item.active()} onPress={item.run}>
                  {item.icon}
                </MenuButton>
              ))}
              {pictureChoices}
            </>
          )}
        </div>
      </BubbleMenu>

      <FloatingMenu
        editor={editor}
        shouldShow={({ editor: e, state }) => {
          const { $from, empty } = state.selection;
          return (
            e.isFocused &&
            e.isEditable &&
            empty &&
            $from.depth === 1 &&
            $from.parent.isTextblock &&
            $from.parent.content.size === 0 &&
            $from.parent.type.name !== 'codeBlock'
          );
        }}
        className={ZONE}
        appendTo={appendMenu}
        options={MENU_OPTIONS}
      >
        <div className="flex items-center gap-1 rounded-lg border bg-white p-1 shadow-lg dark:bg-neutral-900">
          {insertMenu.map((item) => (
            <MenuButton key={item.title} title={item.title} active={item.active()} onPress={item.run}>
              {item.icon}
            </MenuButton>
          ))}
          <MenuButton title="Insert Icon" active={iconsOpen} onPress={() => setIconsOpen((open) => !open)}>
            <Smile size={16} />
          </MenuButton>
          {pictureChoices}
          <MenuButton title="Focus Mode" active={focusMode} onPress={() => setFocusMode((on) => !on)}>
            <FocusIcon size={16} />
          </MenuButton>
        </div>
      </FloatingMenu>

      {pictureMenuOpen && (
        <CornerPopup host={popupHost} editor={wrapper.current} className="flex flex-col rounded-lg border bg-white p-1 shadow-lg dark:bg-neutral-900">
          <button type="button" className="px-2 py-1 text-left text-sm" onMouseDown={(event) => { event.preventDefault(); setPictureMenuOpen(false); fileInput.current?.click(); }}>
            Add image
          </button>
          <button type="button" className="px-2 py-1 text-left text-sm" onMouseDown={(event) => { event.preventDefault(); void screenshot(); }}>
            Screenshot
          </button>
        </CornerPopup>
      )}

      {iconsOpen && (
        <CornerPopup host={popupHost} editor={wrapper.current} className="grid max-h-48 grid-cols-6 gap-1 overflow-y-auto rounded-lg border bg-white p-2 shadow-lg dark:bg-neutral-900">
          {NOTE_ICONS.map(([name, Icon]) => (
            <MenuButton key={name} title={name} onPress={() => { editor.chain().focus().insertIcon(name).run(); setIconsOpen(false); }}>
              <Icon size={16} />
            </MenuButton>
          ))}
        </CornerPopup>
      )}

      {emojiOpen && (
        <CornerPopup host={popupHost} editor={wrapper.current}>
          <Suspense fallback={null}>
            <EmojiPicker
              width={300}
              height={400}
              theme={(theme === 'dark' ? 'dark' : 'light') as never}
              emojiStyle={'native' as never}
              onEmojiClick={(choice: { emoji: string }) => {
                editor.chain().focus().insertContent(choice.emoji).run();
                setEmojiOpen(false);
              }}
            />
          </Suspense>
        </CornerPopup>
      )}

      {slash && popupHost && createPortal(<SlashList state={slash} selected={slashIndex} onHover={setSlashIndex} />, popupHost)}

      <input
        ref={fileInput}
        type="file"
        accept="image/*"
        hidden
        onChange={(event) => {
          const input = event.currentTarget;
          const file = input.files?.[0];
          input.value = '';
          if (!file) return;
          compressImageAndGetBase64(file)
            .then((url) => url && insertPicture(url))
            .catch((error: unknown) => console.error('Failed to process uploaded image:', error));
        }}
      />

      <EditorContent editor={editor} />
      <PictureMoveHandle editor={editor} wrapper={wrapper} />

      {dragDepth > 0 && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-lg border-2 border-dashed border-pv-accent bg-pv-accent/10 text-sm">
          Drop files or text to append to Note
        </div>
      )}

      <SpellSuggestionPopup state={spell.state} onPick={spell.pick} onAddToDictionary={spell.addToDictionary} onDismiss={spell.dismiss} layer={popupLayer} />

      {viewing && (
        <ImageLightbox
          src={viewing}
          onClose={() => setViewing(null)}
          onDelete={() => deletePicture(viewing)}
          onExtractOCR={(src) => void extractText(src)}
        />
      )}
    </div>
  );
}

/**
 * A popup of the editor opened from its menus, in the popup host at the editor's top left corner
 * (the place it takes in the note), moved as little as needed to show whole on the screen.
 */
function CornerPopup({ host, editor, className, children }: { host: HTMLElement | null; editor: HTMLElement | null; className?: string; children: ReactNode }) {
  const { ref, corner } = usePlaced((size, view) => {
    const at = editor?.getBoundingClientRect();
    return placeNear(pointBox(at?.left ?? 0, at?.top ?? 0), size, view, { side: 'below', align: 'start' });
  });
  if (!host) return null;
  return createPortal(
    <div ref={ref} className={cn(ZONE, 'fixed', className)} style={corner}>
      {children}
    </div>,
    host,
  );
}

/** The slash commands, under the caret (above it at the screen's bottom edge). */
function SlashList({ state, selected, onHover }: { state: SlashListState; selected: number; onHover: (i: number) => void }) {
  const list = useRef<HTMLDivElement>(null);
  const caret = state.clientRect?.();
  const anchor: Box = caret ? { left: caret.left, top: caret.top, width: caret.width, height: caret.height } : pointBox(0, 0);
  const { ref, corner } = usePlaced((size, view) => placeNear(anchor, size, view, { side: 'below', align: 'start' }), list);
  useEffect(() => {
    list.current?.querySelector('[data-selected="true"]')?.scrollIntoView?.({ block: 'nearest' });
  }, [selected]);
  return (
    <div
      ref={ref}
      data-testid="slash-list"
      className={cn(ZONE, 'fixed min-w-[240px] max-h-[300px] overflow-y-auto rounded-lg border bg-white p-1 shadow-lg dark:bg-neutral-900')}
      style={corner}
    >
      <div className="px-2 py-1 text-xs text-pv-muted">Commands</div>
      {state.items.length === 0 ? (
        <div className="px-2 py-1 text-sm">No results found</div>
      ) : (
        state.items.map((item, index) => (
          <button
            key={item.title}
            type="button"
            data-selected={index === selected}
            className={cn('block w-full rounded px-2 py-1 text-left', index === selected && 'bg-black/10')}
            onMouseEnter={() => onHover(index)}
            onMouseDown={(event) => {
              event.preventDefault();
              state.choose(item);
            }}
          >
            <div className="text-sm font-medium">{item.title}</div>
            <div className="text-xs text-pv-muted">{item.description}</div>
          </button>
        ))
      )}
    </div>
  );
}
