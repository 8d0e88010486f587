import { describe, expect, it, vi } from 'vitest';
import type { AuthBackend, BackendUser } from './auth/authBackend';
import { CLOUD_LOAD_FAILED, lazyAuthBackend, lazyCloudStore } from './lazyCloud';
import type { CloudStore } from './sync/cloudStore';
import { createFakeAuthBackend } from '../testing/fakeAuthBackend';
import { createMemoryCloudStore } from '../testing/memoryCloudStore';
import { deferred } from '../testing/deferred';

const ada: BackendUser = { uid: 'ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const path = ['users', 'ada', 'sync', 'notes'];

describe('the sign-in service fetched on first use', () => {
  it('tells a listener made before the code arrived, and none that stopped before then', async () => {
    const code = deferred<AuthBackend | null>();
    const load = vi.fn(() => code.promise);
    const backend = lazyAuthBackend(load);
    const heard: Array<BackendUser | null> = [];
    const stoppedEarly: Array<BackendUser | null> = [];
    backend.onStateChanged((user) => heard.push(user));
    backend.onStateChanged((user) => stoppedEarly.push(user))();
    const signIn = backend.signInWithEmail('ada@example.com', 'secret');

    const service = createFakeAuthBackend(ada);
    code.resolve(service);
    await signIn.catch(() => {});
    await settle();
    expect(heard).toEqual([ada]);
    expect(stoppedEarly).toEqual([]);
    expect(backend.problem?.()).toBeNull();

    // Once there, a stop ends the service's own subscription.
    const after: Array<BackendUser | null> = [];
    const stop = backend.onStateChanged((user) => after.push(user));
    await settle();
    stop();
    service.announce(null);
    expect(after).toEqual([ada]);
    expect(heard).toEqual([ada, null]);
  });

  it.each([
    { case: 'the code cannot be loaded', load: () => Promise.reject(new Error('chunk failed')) },
    { case: 'the code has no service', load: () => Promise.resolve(null) },
  ])('when $case, the page goes on signed out and says why', async ({ load }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const backend = lazyAuthBackend(load);
    const heard: Array<BackendUser | null> = [];
    backend.onStateChanged((user) => heard.push(user));
    await settle();
    expect(heard).toEqual([null]);
    expect(backend.problem?.()).toBe(CLOUD_LOAD_FAILED);
    await expect(backend.signInWithEmail('ada@example.com', 'secret')).rejects.toThrow();
    error.mockRestore();
  });
});

describe('the store of copies fetched on first use', () => {
  it('answers calls and subscriptions made before the code arrived', async () => {
    const code = deferred<CloudStore | null>();
    const store = lazyCloudStore(() => code.promise);
    const changes: unknown[] = [];
    store.listenSyncDocument(path, (document) => changes.push(document?.payload ?? null), () => {});
    const write = store.mergeSyncDocument(path, [{ id: 1 }]);

    code.resolve(createMemoryCloudStore());
    await write;
    await settle();
    expect(await store.readSyncDocument(path)).toMatchObject({ payload: [{ id: 1 }] });
    expect(changes.at(-1)).toEqual([{ id: 1 }]);
  });

  it('ends a subscription with its error when the code cannot be loaded', async () => {
    const store = lazyCloudStore(() => Promise.reject(new Error('chunk failed')));
    const onError = vi.fn();
    store.listenSyncDocument(path, () => {}, onError);
    await settle();
    expect(onError).toHaveBeenCalledWith(expect.objectContaining({ message: 'chunk failed' }));
    await expect(store.readSyncDocument(path)).rejects.toThrow('chunk failed');
  });
});
