import { describe, expect, it } from 'vitest';
import type { ContextBinding } from '../foundation/types';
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

  it('a space shows its own notes and those of no space; no space chosen shows all', () => {
    const spaced = [note({ id: 'a', spaceId: 'work' }), note({ id: 'b' }), note({ id: 'c', spaceId: 'home' })];
    expect(ids(selectSpaceNotes(spaced, 'work'))).toEqual(['a', 'b']);
    expect(selectSpaceNotes(spaced, null)).toBe(spaced);
  });
});
