import { describe, expect, it } from 'vitest';
import { emptyUnpushed, mergeVocabulary, upsertWord, type SavedWord } from './vocabulary';

const NOW = 1_000_000_000;
const word = (id: string, savedAt: number, extra: Partial<SavedWord> = {}) =>
  ({ id, word: id, definition: `def ${id}`, savedAt, ...extra }) as SavedWord;

describe('saving', () => {
  it('a word differing only in case updates in place: same id, mastered kept, savedAt refreshed', () => {
    const list = [word('a', 1), word('Serendipity', 2, { mastered: true, notes: 'n' })];
    const saved = upsertWord(list, { word: '  SERENDIPITY ', definition: 'new', mastered: false } as never, NOW)!;
    expect(saved.id).toBe('Serendipity');
    expect(saved.list).toHaveLength(2);
    expect(saved.list[1]).toMatchObject({ id: 'Serendipity', definition: 'new', mastered: true, notes: 'n', savedAt: NOW });
  });

  it('a new word goes first with a new id and no mastered flag; a blank one changes nothing', () => {
    const saved = upsertWord([word('a', 1)], { word: 'b', notes: undefined }, NOW, () => 'id-b')!;
    expect(saved.list.map((w) => w.id)).toEqual(['id-b', 'a']);
    expect(saved.list[0]).toEqual({ word: 'b', id: 'id-b', savedAt: NOW });
    expect(upsertWord([word('a', 1)], { word: '   ' }, NOW)).toBeNull();
  });
});

describe('merging a copy from the cloud', () => {
  it.each<{
    name: string;
    local: SavedWord[];
    remote: unknown;
    unpushed?: { changed?: string[]; removed?: string[] };
    ids: string[] | 'unchanged';
    check?: (list: readonly SavedWord[]) => void;
  }>([
    { name: 'an equal copy leaves the list and its order alone', local: [word('b', 1), word('a', 5)], remote: [word('a', 5), word('b', 1)], ids: 'unchanged' },
    {
      name: 'reordered keys change nothing',
      local: [word('a', 5, { examples: ['x'], meanings: [] })],
      remote: [{ meanings: [], examples: ['x'], savedAt: 5, definition: 'def a', word: 'a', id: 'a' }],
      ids: 'unchanged',
    },
    {
      name: 'equal savedAt, different notes: the local copy stays and the list is sorted',
      local: [word('old', 1), word('a', 5, { notes: 'mine' })],
      remote: [word('old', 1), word('a', 5, { notes: 'theirs' })],
      ids: ['a', 'old'],
      check: (list) => expect(list[0].notes).toBe('mine'),
    },
    {
      name: 'a newer remote copy wins, a new remote word comes in',
      local: [word('a', 5, { notes: 'mine' })],
      remote: [word('a', 6, { notes: 'theirs' }), word('b', 7)],
      ids: ['b', 'a'],
      check: (list) => expect(list[1].notes).toBe('theirs'),
    },
    { name: 'a local word absent remotely, saved 10 s ago, stays', local: [word('a', NOW - 10_000)], remote: [], ids: ['a'] },
    { name: 'one saved 31 s ago goes, though nothing else differs', local: [word('a', NOW - 31_000), word('b', 3)], remote: [word('b', 3)], ids: ['b'] },
    {
      name: 'one saved 31 s ago but never pushed stays',
      local: [word('a', NOW - 31_000), word('b', 3)],
      remote: [word('b', 3)],
      unpushed: { changed: ['a'] },
      ids: ['a', 'b'],
    },
    {
      name: 'a word removed here and not yet pushed does not come back',
      local: [word('b', 3)],
      remote: [word('a', 9), word('b', 3)],
      unpushed: { removed: ['a'] },
      ids: 'unchanged',
    },
    {
      name: 'malformed remote entries are skipped',
      local: [word('a', 5)],
      remote: [null, 'text', { word: 'no id' }, { id: 7, word: 'x' }, { id: 'z' }, word('a', 5)],
      ids: 'unchanged',
    },
  ])('$name', ({ local, remote, unpushed, ids, check }) => {
    const pending = emptyUnpushed();
    for (const id of unpushed?.changed ?? []) pending.changed[id] = 1;
    for (const id of unpushed?.removed ?? []) pending.removed[id] = 1;
    const merged = mergeVocabulary(local, remote, NOW, pending);
    if (ids === 'unchanged') {
      expect(merged.changed).toBe(false);
      expect(merged.list).toBe(local);
    } else {
      expect(merged.changed).toBe(true);
      expect(merged.list.map((w) => w.id)).toEqual(ids);
    }
    check?.(merged.list);
  });
});
