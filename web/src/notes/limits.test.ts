import { expect, it } from 'vitest';
import { applyPatch, PIN_LIMIT, QUICK_ACCESS_LIMIT } from './limits';
import { note } from './testNotes';

const many = (count: number, fields: object) =>
  Array.from({ length: count }, (_, i) => note({ id: `n${i}`, ...fields, ...(i % 2 ? { archived: true, spaceId: 'x' } : {}) }));

it.each([
  { name: 'an eleventh pin, also editing the title', list: [...many(10, { pinned: true }), note({ id: 't' })], patch: { pinned: true, title: 'x' }, refusal: PIN_LIMIT },
  { name: 'a sixth quick access', list: [...many(5, { quickAccess: true }), note({ id: 't' })], patch: { quickAccess: true }, refusal: QUICK_ACCESS_LIMIT },
])('refuses $name whole, counting every space and archived notes', ({ list, patch, refusal }) => {
  expect(applyPatch(list, 't', patch, 50)).toEqual({ kind: 'refused', refusal });
});

it('lets a pinned note stay pinned at the limit, and misses an unknown id', () => {
  const list = many(10, { pinned: true });
  expect(applyPatch(list, 'n3', { pinned: true, title: 'x' }, 50).kind).toBe('updated');
  expect(applyPatch(list, 'nope', { title: 'x' }, 50)).toEqual({ kind: 'missing' });
});

it('an edit stamps updatedAt, never backwards, and clears synced; a move does neither', () => {
  const list = [note({ id: 'a', updatedAt: 100, synced: true })];
  const edited = applyPatch(list, 'a', { content: 'x' }, 50);
  expect(edited.kind === 'updated' && edited.list[0]).toMatchObject({ content: 'x', updatedAt: 101 });
  expect(edited.kind === 'updated' && edited.list[0]).not.toHaveProperty('synced');
  const moved = applyPatch(list, 'a', { x: 5, y: 6, relativeX: 1 }, 500);
  expect(moved.kind === 'updated' && moved.list[0]).toMatchObject({ x: 5, updatedAt: 100, synced: true });
  expect(list[0].content).toBe('');
});
