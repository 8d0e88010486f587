import { describe, expect, it } from 'vitest';
import type { ContextBinding, NoteRecord } from '../foundation/types';
import { matchesBinding, selectHiddenContext, selectSpaceNotes, selectVisible, type NotesContext } from './selectors';
import { note } from './testNotes';

const ctx = (fields: Partial<NotesContext>): NotesContext => ({
  process: 'chrome.exe',
  title: 'Inbox - Google Chrome',
  pid: 1,
  x: 0,
  y: 0,
  width: 800,
  height: 600,
  is_minimized: false,
  ...fields,
});

const bind = (type: ContextBinding['type'], identifier = ''): ContextBinding => ({ type, identifier });

describe('matchesBinding', () => {
  it.each([
    { binding: bind('process', 'code.exe'), context: ctx({ process: 'Code.exe', title: 'x' }), matches: true },
    { binding: bind('process', 'code.exe'), context: ctx({ process: 'other', title: 'notes on CODE.EXE crash' }), matches: true },
    { binding: bind('process', 'code'), context: ctx({ process: 'code', title: 'x' }), matches: true },
    // A Linux name has no ".exe": its title test would catch "Barcode scanner".
    { binding: bind('process', 'code'), context: ctx({ process: 'firefox', title: 'Barcode scanner' }), matches: false },
    { binding: bind('process', ''), context: ctx({ process: '', title: 'x' }), matches: false },
    { binding: bind('window', 'inbox'), context: ctx({}), matches: true },
    { binding: bind('window', ''), context: ctx({}), matches: false },
    { binding: { type: 'window', identifier: null } as unknown as ContextBinding, context: ctx({}), matches: false },
    { binding: bind('url', 'mail.example.com/inbox'), context: ctx({ url: 'https://mail.example.com/inbox/42' }), matches: true },
    { binding: bind('url', ''), context: ctx({ url: 'https://a.com' }), matches: false },
    { binding: bind('domain', 'example.com'), context: ctx({ url: 'https://docs.example.com/a' }), matches: true },
    { binding: bind('domain', 'example.com'), context: ctx({ url: 'https://other.org/' }), matches: false },
    { binding: bind('desktop'), context: ctx({ process: 'explorer.exe', title: 'PROGRAM MANAGER' }), matches: true },
    { binding: bind('desktop'), context: ctx({ process: 'explorer.exe', title: 'Downloads' }), matches: false },
  ])('$binding.type "$binding.identifier" in $context.process / $context.title: $matches', ({ binding, context, matches }) => {
    expect(matchesBinding(context, binding)).toBe(matches);
  });
});

describe('visibility', () => {
  const notes = [
    note({ id: 'global' }),
    note({ id: 'quick', quickAccess: true, contextBinding: bind('window', 'nowhere') }),
    note({ id: 'chrome', contextBinding: bind('process', 'chrome.exe') }),
    note({ id: 'code', contextBinding: bind('process', 'code.exe') }),
    note({ id: 'desktop', contextBinding: bind('desktop') }),
    note({ id: 'unknown', contextBinding: bind('other' as ContextBinding['type'], 'x') }),
    note({ id: 'archived', archived: true, contextBinding: bind('process', 'chrome.exe') }),
    note({ id: 'hidden', isHidden: true, contextBinding: bind('window', 'inbox') }),
    note({ id: 'hidden-global', isHidden: true }),
    note({ id: 'archived-global', archived: true }),
  ];
  const ids = (list: { id: string }[]) => list.map((n) => n.id);

  it.each([
    { name: 'no context', context: null, focus: false, visible: ['global', 'quick'], hidden: ['hidden-global'] },
    { name: 'no context, focus mode', context: null, focus: true, visible: ['quick'], hidden: ['hidden-global'] },
    { name: 'chrome in front', context: ctx({}), focus: false, visible: ['global', 'quick', 'chrome', 'unknown'], hidden: ['archived', 'hidden', 'hidden-global'] },
    { name: 'chrome in front, focus mode', context: ctx({}), focus: true, visible: ['quick', 'chrome'], hidden: ['archived', 'hidden', 'hidden-global'] },
    { name: 'minimized', context: ctx({ is_minimized: true }), focus: false, visible: ['global', 'quick'], hidden: ['archived', 'hidden', 'hidden-global'] },
    { name: 'minimized, other spelling, focus mode', context: ctx({ isMinimized: true }), focus: true, visible: ['quick'], hidden: ['archived', 'hidden', 'hidden-global'] },
    { name: 'desktop', context: ctx({ process: 'explorer.exe', title: 'Program Manager' }), focus: false, visible: ['global', 'quick', 'desktop', 'unknown'], hidden: ['hidden-global'] },
  ])('$name', ({ context, focus, visible, hidden }) => {
    expect(ids(selectVisible(notes, context, focus))).toEqual(visible);
    expect(ids(selectHiddenContext(notes, context))).toEqual(hidden);
  });

  it('over many notes and windows, the lists hold exactly the notes the rules show, in list order', () => {
    // The rules as they read, note by note.
    const shown = (n: NoteRecord) => !n.archived && !n.isHidden;
    const bound = ['process', 'window', 'url', 'domain', 'desktop'];
    const rulesVisible = (list: NoteRecord[], context: NotesContext | null, focus: boolean) =>
      list.filter((n) => {
        if (!shown(n)) return false;
        if (n.quickAccess) return true;
        if (!context || context.is_minimized || context.isMinimized) return n.contextBinding.type === 'none' && !focus;
        if (!bound.includes(n.contextBinding.type)) return !focus;
        return matchesBinding(context, n.contextBinding);
      });
    const rulesHidden = (list: NoteRecord[], context: NotesContext | null) =>
      list.filter(
        (n) =>
          (n.contextBinding.type === 'none' && n.isHidden === true && !n.archived) ||
          (context !== null && (n.archived || n.isHidden === true) && n.contextBinding.type !== 'none' && matchesBinding(context, n.contextBinding)),
      );
    const bindings = [
      bind('none'),
      bind('process', 'chrome.exe'),
      bind('process', 'code'),
      bind('window', 'inbox'),
      bind('window', 'Report'),
      bind('url', 'mail.example.com/inbox'),
      bind('domain', 'example.com'),
      bind('desktop'),
      bind('other' as ContextBinding['type'], 'x'),
    ];
    const many = Array.from({ length: 400 }, (_, i) =>
      note({
        id: `n${i}`,
        contextBinding: { ...bindings[(i * 7) % bindings.length] },
        archived: i % 5 === 0,
        isHidden: i % 3 === 0,
        quickAccess: i % 11 === 0,
      }),
    );
    const contexts: Array<NotesContext | null> = [
      null,
      ctx({}),
      ctx({ url: 'https://mail.example.com/inbox/7' }),
      ctx({ process: 'code', title: 'Report.md - editor' }),
      ctx({ process: 'explorer.exe', title: 'Program Manager' }),
      ctx({ is_minimized: true }),
      ctx({ isMinimized: true }),
      ctx({ process: 'xterm', title: 'bash' }),
    ];
    for (const context of contexts) {
      for (const focus of [false, true]) {
        const what = `${context?.process ?? 'none'} / ${context?.title ?? ''} / focus ${focus}`;
        expect(ids(selectVisible(many, context, focus)), what).toEqual(ids(rulesVisible(many, context, focus)));
        expect(ids(selectHiddenContext(many, context)), what).toEqual(ids(rulesHidden(many, context)));
      }
    }
  });

  it('a window change that shows the same notes gives the same list back; a changed list is read anew', () => {
    const list = [note({ id: 'global' }), note({ id: 'chrome', contextBinding: bind('process', 'chrome.exe') })];
    const first = selectVisible(list, ctx({ process: 'xterm', title: 'a' }), false);
    expect(selectVisible(list, ctx({ process: 'gedit', title: 'b' }), false)).toBe(first);
    expect(ids(selectVisible(list, ctx({}), false))).toEqual(['global', 'chrome']);
    // Typed into: the notes stay where they were, and the list holds the edited note itself.
    const typed = [list[0], { ...list[1], content: '<p>typed</p>' }];
    const shown = selectVisible(typed, ctx({}), false);
    expect(ids(shown)).toEqual(['global', 'chrome']);
    expect(shown[1]).toBe(typed[1]);
    // Bound elsewhere: the note moves to the other window's list.
    const edited = [typed[0], { ...typed[1], contextBinding: bind('process', 'xterm') }];
    expect(ids(selectVisible(edited, ctx({ process: 'xterm', title: 'a' }), false))).toEqual(['global', 'chrome']);
    expect(ids(selectVisible(edited, ctx({}), false))).toEqual(['global']);
  });

  it('a space shows its own notes and those of no space; no space chosen shows all', () => {
    const spaced = [note({ id: 'a', spaceId: 'work' }), note({ id: 'b' }), note({ id: 'c', spaceId: 'home' })];
    expect(ids(selectSpaceNotes(spaced, 'work'))).toEqual(['a', 'b']);
    expect(selectSpaceNotes(spaced, null)).toBe(spaced);
  });
});
