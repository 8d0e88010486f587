import { expect, it, vi } from 'vitest';
import type { Firestore } from 'firebase/firestore';
import type { Firestore as LiteFirestore } from 'firebase/firestore/lite';
import { createFirestoreCloudStore } from './firestoreCloudStore';

// At the SDK's module boundary: which client does what, with which options.

const calls: unknown[][] = [];
vi.mock('firebase/firestore/lite', () => ({
  doc: (client: unknown, path: string) => ({ client, path }),
  serverTimestamp: () => 'SERVER_TIME',
  setDoc: async (...args: unknown[]) => void calls.push(['setDoc', ...args]),
  runTransaction: async (client: unknown, run: (transaction: unknown) => Promise<unknown>) =>
    run({
      get: async () => ({
        exists: () => true,
        data: () => ({ payload: ['x'], deletedIds: { gone: 5 }, updatedAt: { toMillis: () => 7 } }),
      }),
      set: (...args: unknown[]) => void calls.push(['transaction.set', client, ...args]),
    }),
  getDoc: async (ref: { path: string }) =>
    ref.path.endsWith('missing')
      ? { exists: () => false, data: () => undefined }
      : { exists: () => true, data: () => ({ payload: [1], updatedAt: { toMillis: () => 42 } }) },
}));
vi.mock('firebase/firestore', () => ({
  doc: (client: unknown, path: string) => ({ client, path }),
  onSnapshot: (ref: unknown, next: (snapshot: unknown) => void, error: unknown) => {
    calls.push(['onSnapshot', ref, error]);
    next({ exists: () => true, data: () => ({ payload: { a: 1 }, updatedAt: null }) });
    next({ exists: () => false, data: () => undefined });
    return () => calls.push(['stopped']);
  },
}));

it('writes and reads with the light client, listens with the full one', async () => {
  const full = { name: 'full' } as unknown as Firestore;
  const lite = { name: 'lite' } as unknown as LiteFirestore;
  const store = createFirestoreCloudStore(full, lite);

  await store.mergeSyncDocument(['users', 'u1', 'sync', 'notes'], [{ id: 'a' }]);
  expect(calls[0]).toEqual([
    'setDoc',
    { client: lite, path: 'users/u1/sync/notes' },
    { payload: [{ id: 'a' }], updatedAt: 'SERVER_TIME' },
    { merge: true },
  ]);

  await expect(store.readSyncDocument(['users', 'u1', 'sync', 'notes'])).resolves.toEqual({ payload: [1], updatedAt: 42 });
  await expect(store.readSyncDocument(['users', 'u1', 'sync', 'missing'])).resolves.toBeNull();

  const seen: unknown[] = [];
  const onError = vi.fn();
  const stop = store.listenSyncDocument(['users', 'u1', 'sync', 'dictionary'], (document) => seen.push(document), onError);
  expect(calls[1]).toEqual(['onSnapshot', { client: full, path: 'users/u1/sync/dictionary' }, onError]);
  expect(seen).toEqual([{ payload: { a: 1 }, updatedAt: null }, null]);
  stop();
  expect(calls.at(-1)).toEqual(['stopped']);
});

it('reads and writes a merging push in one transaction of the light client, replacing only the fields it answers', async () => {
  calls.length = 0;
  const lite = { name: 'lite' } as unknown as LiteFirestore;
  const store = createFirestoreCloudStore({} as Firestore, lite);
  const seen: unknown[] = [];
  const written = await store.transactSyncDocument(['users', 'u1', 'sync', 'notes'], (current) => {
    seen.push(current);
    return { payload: ['x', 'y'], deletedIds: { gone: 5 } };
  });
  expect(seen).toEqual([{ payload: ['x'], deletedIds: { gone: 5 }, updatedAt: 7 }]);
  expect(calls).toEqual([
    [
      'transaction.set',
      lite,
      { client: lite, path: 'users/u1/sync/notes' },
      { payload: ['x', 'y'], deletedIds: { gone: 5 }, updatedAt: 'SERVER_TIME' },
      { mergeFields: ['payload', 'deletedIds', 'updatedAt'] },
    ],
  ]);
  expect(written).toEqual({ payload: ['x', 'y'], deletedIds: { gone: 5 }, updatedAt: null });
});
