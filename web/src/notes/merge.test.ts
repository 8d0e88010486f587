import { describe, expect, it } from 'vitest';
import { DELETION_MEMORY_MS, mergeForPush, mergePeer, mergeSnapshot, readRemoteNotes } from './merge';
import { note } from './testNotes';

const remote = (notes: object[], deletedIds?: object) => readRemoteNotes({ payload: notes, deletedIds });
const summary = (list: { id: string; updatedAt: number; synced?: boolean; title: string }[]) =>
  list.map((n) => `${n.id}@${n.updatedAt}${n.synced ? ' synced' : ''}${n.title ? ` "${n.title}"` : ''}`);

describe('mergeSnapshot', () => {
  it.each([
    {
      name: 'an equal updatedAt keeps the local note and marks it confirmed',
      local: [note({ id: 'a', updatedAt: 5, x: 9 })],
      cloud: [note({ id: 'a', updatedAt: 5, x: 1 })],
      expected: ['a@5 synced'],
    },
    {
      name: 'a newer remote version replaces a confirmed local one',
      local: [note({ id: 'a', updatedAt: 5, synced: true, title: 'old' })],
      cloud: [note({ id: 'a', updatedAt: 9, title: 'new' })],
      expected: ['a@9 synced "new"'],
    },
    {
      name: 'a remote note that is new here is taken',
      local: [],
      cloud: [note({ id: 'b', updatedAt: 3 })],
      expected: ['b@3 synced'],
    },
    {
      name: 'an unsynced local note the cloud lacks stays',
      local: [note({ id: 'a', updatedAt: 5 })],
      cloud: [],
      expected: ['a@5'],
    },
    {
      name: 'a synced local note the cloud lacks stays, to go up again',
      local: [note({ id: 'a', updatedAt: 5, synced: true })],
      cloud: [],
      expected: ['a@5'],
    },
    {
      name: 'an older remote version leaves the local edit unconfirmed',
      local: [note({ id: 'a', updatedAt: 9, title: 'mine' })],
      cloud: [note({ id: 'a', updatedAt: 5, title: 'old' })],
      expected: ['a@9 "mine"'],
    },
  ])('$name', ({ local, cloud, expected }) => {
    expect(summary(mergeSnapshot(local, remote(cloud), {}, 100).list)).toEqual(expected);
  });

  it('a newer remote version never silently replaces an unconfirmed local edit: the local one stays as a copy', () => {
    const local = [note({ id: 'a', updatedAt: 5, title: '<p>Plan</p>', content: 'mine' })];
    const { list, changed } = mergeSnapshot(local, remote([note({ id: 'a', updatedAt: 9, title: '<p>Plan</p>', content: 'theirs' })]), {}, 100);
    expect(changed).toBe(true);
    expect(list).toHaveLength(2);
    expect(list[0]).toMatchObject({ id: 'a', content: 'theirs', synced: true });
    expect(list[1]).toMatchObject({ title: '<p>Plan (conflict copy)</p>', content: 'mine', updatedAt: 100 });
    expect(list[1].id).not.toBe('a');
    expect(list[1]).not.toHaveProperty('synced');
  });

  it('deletions from either side drop the note, and the remote ones join this device\'s', () => {
    const local = [note({ id: 'a' }), note({ id: 'b', synced: true }), note({ id: 'c' })];
    const result = mergeSnapshot(local, remote([note({ id: 'a' }), note({ id: 'c' })], { b: 7 }), { a: 3 }, 100);
    expect(result.list.map((n) => n.id)).toEqual(['c']);
    expect(result.deleted).toEqual({ a: 3, b: 7 });
  });

  it('repairs remote records and counts nothing as changed when the copy holds what this device has', () => {
    const local = [note({ id: 'a', updatedAt: 5, synced: true })];
    const stored = { ...note({ id: 'a', updatedAt: 5 }), relativeX: null, attachments: null, contextBinding: { identifier: '', type: 'none' } };
    const result = mergeSnapshot(local, remote([stored]), {}, 100);
    expect(result.changed).toBe(false);
    expect(result.list).toBe(local);
  });
});

describe('mergeForPush', () => {
  it('lays this device\'s notes over the stored list, keeps the other device\'s, drops only deletions', () => {
    const now = 200 * 24 * 3600 * 1000;
    const stored = remote(
      [note({ id: 'theirs', updatedAt: 4 }), note({ id: 'shared', updatedAt: 9, title: 'newer' }), note({ id: 'gone' })],
      { old: now - DELETION_MEMORY_MS - 1, recent: now - 5 },
    );
    const local = [note({ id: 'shared', updatedAt: 5, title: 'older', synced: true }), note({ id: 'mine', updatedAt: 6, synced: true })];
    const { notes, deleted } = mergeForPush(stored, local, { gone: now }, now);
    expect(summary(notes)).toEqual(['theirs@4', 'shared@9 "newer"', 'mine@6']);
    expect(deleted).toEqual({ recent: now - 5, gone: now });
  });
});

it('mergePeer keeps every note of either page, the newer of each, deletions respected', () => {
  const local = [note({ id: 'a', updatedAt: 5 }), note({ id: 'b', updatedAt: 9, title: 'mine' })];
  const peer = [note({ id: 'b', updatedAt: 7 }), note({ id: 'c' }), note({ id: 'd' }), note({ id: 'a', updatedAt: 6, title: 'peer' })];
  expect(summary(mergePeer(local, peer, { d: 1 }))).toEqual(['a@6 "peer"', 'b@9 "mine"', 'c@1']);
});
