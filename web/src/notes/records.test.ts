import { describe, expect, it } from 'vitest';
import type { NoteRecord } from '../foundation/types';
import { conflictTitle, isLayoutPatch, parseNotesFile, repairRecord } from './records';

describe('repairRecord', () => {
  it.each([
    { name: 'a bare-string binding is a process', stored: { contextBinding: 'code.exe' }, expected: { contextBinding: { type: 'process', identifier: 'code.exe' } } },
    { name: 'an empty string binding is none', stored: { contextBinding: '' }, expected: { contextBinding: { type: 'none', identifier: '' } } },
    { name: 'a non-object binding is none', stored: { contextBinding: 42 }, expected: { contextBinding: { type: 'none', identifier: '' } } },
    { name: 'a null identifier is empty', stored: { contextBinding: { type: 'window', identifier: null } }, expected: { contextBinding: { type: 'window', identifier: '' } } },
    { name: 'a window identifier is cleaned', stored: { contextBinding: { type: 'window', identifier: 'Docs - Google Chrome', icon: 'i.png' } }, expected: { contextBinding: { type: 'window', identifier: 'Docs', icon: 'i.png' } } },
    { name: 'zIndex above the wrap', stored: { zIndex: 1_500_000 }, expected: { zIndex: 500_000 } },
    { name: 'zIndex exactly at the wrap stays', stored: { zIndex: 1_000_000 }, expected: { zIndex: 1_000_000 } },
    { name: 'a missing docked is false', stored: {}, expected: { docked: false } },
    { name: 'nulls of the cloud copy are absent', stored: { relativeX: null, attachments: null, spaceId: null, synced: null }, expected: {} },
    { name: 'non-text title and content are empty', stored: { title: null, content: 5 }, expected: { title: '', content: '' } },
  ])('$name', ({ stored, expected }) => {
    const record = repairRecord({ id: 'n1', updatedAt: 5, ...stored })!;
    expect(record).toMatchObject({ id: 'n1', updatedAt: 5, ...expected });
    for (const key of ['relativeX', 'attachments', 'spaceId', 'synced']) {
      if (!(key in expected)) expect(record).not.toHaveProperty(key);
    }
  });

  it('drops what is not a record and gives a record without an id one', () => {
    expect(repairRecord(null)).toBeNull();
    expect(repairRecord('note')).toBeNull();
    expect(repairRecord([1])).toBeNull();
    expect(repairRecord({ title: 'x' })!.id).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe('parseNotesFile', () => {
  it('tells an empty file from a damaged one', () => {
    expect(parseNotesFile('')).toEqual({ ok: true, notes: [], unreadable: 0 });
    expect(parseNotesFile('[]')).toEqual({ ok: true, notes: [], unreadable: 0 });
    expect(parseNotesFile('[{"id":"a"}')).toEqual({ ok: false });
    expect(parseNotesFile('{"id":"a"}')).toEqual({ ok: false });
  });

  it.each([
    ['[{"id":"a"},7]', ['a'], 1],
    ['[{"id":"a"},"a note as text",["b"],null,true,{"id":"c"}]', ['a', 'c'], 4],
    ['[{}, {"id":"d","contextBinding":"gedit"}]', [expect.any(String), 'd'], 0],
  ])('%s gives the notes %j and counts %d entries that are no note', (text, ids, unreadable) => {
    const parsed = parseNotesFile(text);
    expect(parsed.ok && parsed.notes.map((note) => note.id)).toEqual(ids);
    expect(parsed.ok && parsed.unreadable).toBe(unreadable);
  });
});

it('a patch of place and size alone is layout', () => {
  expect(isLayoutPatch({ x: 1, y: 2, relativeX: 3 })).toBe(true);
  expect(isLayoutPatch({ x: 1, title: 't' })).toBe(false);
  expect(isLayoutPatch({ zIndex: 1 })).toBe(false);
  expect(isLayoutPatch({})).toBe(false);
});

it('a conflict copy title ends in the suffix, inside the paragraph', () => {
  expect(conflictTitle('<p>Plan</p>')).toBe('<p>Plan (conflict copy)</p>');
  expect(conflictTitle('Plan')).toBe('Plan (conflict copy)');
});

it('the notes file texts join to exactly what JSON.stringify gives for the list, and its size counts UTF-8 bytes', async () => {
  const { notesFileTexts } = await import('./notesStore');
  const a = repairRecord({ id: 'a', title: 'Größe 😀', content: '<p>"quoted" \\ back\nline</p>' })!;
  const b = repairRecord({ id: 'b', content: '<p>x</p>' })!;
  const lone = repairRecord({ id: 'c', title: 'half \ud83d pair', content: '\u0000\u2028' })!;
  const edited = { ...a, content: '<p>typed</p>', contextBinding: { type: 'url' as const, identifier: 'https://é.example/' } };
  // Each list is taken after the ones before it, so texts kept for earlier notes are in play.
  const lists: Array<[string, NoteRecord[]]> = [
    ['no notes', []],
    ['one note', [b]],
    ['characters beyond ASCII, quotes, a line break', [a, b]],
    ['a lone surrogate and control characters', [lone, a]],
    ['a note replaced by its edited copy', [edited, b]],
    ['the same notes in another order', [b, lone, edited]],
    ['one of them changed, the others the same objects', [b, lone, a]],
    ['the same list again', [b, lone, a]],
    ['an optional field left out', [{ ...b, spaceId: undefined } as NoteRecord]],
  ];
  for (const [what, notes] of lists) {
    const expected = JSON.stringify(notes);
    const { texts, bytes } = notesFileTexts(notes);
    expect(texts.join(''), what).toBe(expected);
    expect(bytes, what).toBe(new TextEncoder().encode(expected).length);
  }
});
