import { act, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setIdentitySource } from '../identity';
import { sendWindowEvent, userEntries } from '../storage';
import { setCloudStore } from '../sync/cloudStore';
import { writeSettingsCopy } from '../sync/cloudSync';
import { UserScopeProvider } from '../userScope';
import { createMemoryCloudStore, type MemoryCloudStore } from '../../testing/memoryCloudStore';
import {
  DictionaryProvider,
  STORAGE_FULL_TOAST,
  useDictionaryContext,
  VOCABULARY_PUSH_DELAY_MS,
  type VocabularyStore,
} from './DictionaryProvider';
import type { SavedWord } from './vocabulary';

vi.mock('../storage', async (original) => {
  const actual = await original<typeof import('../storage')>();
  return { ...actual, sendWindowEvent: vi.fn(actual.sendWindowEvent) };
});

const DOC = 'users/u1/sync/dictionary';
let cloud: MemoryCloudStore;
let signedIn: string | null;
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_800_000_000_000);
  cloud = createMemoryCloudStore();
  setCloudStore(cloud);
  signedIn = 'u1';
  setIdentitySource(() => (signedIn ? { uid: signedIn, getIdToken: async () => 'token' } : null));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.mocked(sendWindowEvent).mockClear();
});
afterEach(() => {
  setCloudStore(undefined);
  setIdentitySource(null);
  localStorage.clear();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const wrapperFor =
  (uid: string | null) =>
  ({ children }: { children: ReactNode }) => (
    <UserScopeProvider uid={uid}>
      <DictionaryProvider>{children}</DictionaryProvider>
    </UserScopeProvider>
  );

/** One device: the store of a user, mounted and settled. */
async function device(uid: string | null = 'u1') {
  const view = renderHook(() => useDictionaryContext(), { wrapper: wrapperFor(uid) });
  await settle(0);
  return view;
}

async function settle(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const cloudIds = () => (cloud.documents.get(DOC)?.payload as SavedWord[] | undefined)?.map((w) => w.word);
const words = (store: { current: VocabularyStore }) => store.current.savedWords.map((w) => w.word);
const stored = (uid = 'u1') => JSON.parse(localStorage.getItem(`pivra_vocabulary_words_${uid}`) ?? 'null') as SavedWord[] | null;

describe('one device', () => {
  it('outside the provider the hook fails with its text', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useDictionaryContext())).toThrow(
      'useDictionaryContext must be used within a DictionaryProvider',
    );
  });

  it('ten changes within a second make one push, 1,500 ms after the last, with the final list', async () => {
    const { result } = await device();
    for (let i = 0; i < 10; i++) {
      act(() => result.current.saveWord({ word: `w${i}` }));
      await settle(100);
    }
    act(() => result.current.saveWord({ word: '   ' }));
    await settle(VOCABULARY_PUSH_DELAY_MS - 101);
    expect(cloud.writes).toBe(0);
    await settle(1);
    expect(cloud.writes).toBe(1);
    expect(cloudIds()).toEqual(['w9', 'w8', 'w7', 'w6', 'w5', 'w4', 'w3', 'w2', 'w1', 'w0']);
    expect(stored()!.map((w) => w.word)).toEqual(cloudIds());
  });

  it('notes, mastered flags and removal map by id and refresh savedAt', async () => {
    const { result } = await device();
    act(() => result.current.saveWord({ word: 'Ephemeral' }));
    const id = result.current.savedWords[0].id;
    expect(result.current.isWordSaved('  ephemeral ')).toBe(true);
    await settle(5_000);
    act(() => result.current.toggleMastered(id));
    expect(result.current.savedWords[0]).toMatchObject({ mastered: true, savedAt: Date.now() });
    await settle(1_000);
    act(() => result.current.markMastered(id, true));
    expect(result.current.savedWords[0]).toMatchObject({ mastered: true, savedAt: Date.now() });
    act(() => result.current.toggleMastered(id));
    act(() => result.current.updateWordNotes(id, 'eph = short'));
    expect(result.current.savedWords[0]).toMatchObject({ mastered: false, notes: 'eph = short' });
    act(() => result.current.removeWord(id));
    expect(result.current.isWordSaved('ephemeral')).toBe(false);
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(cloudIds()).toEqual([]);
  });

  it('nobody signed in: the list lives under "anonymous" and is never pushed or merged', async () => {
    signedIn = null;
    const { result } = await device(null);
    act(() => result.current.saveWord({ word: 'alone' }));
    await settle(10_000);
    expect(stored('anonymous')!.map((w) => w.word)).toEqual(['alone']);
    expect(cloud.writes).toBe(0);
    expect(localStorage.getItem('pivra_vocabulary_unpushed_anonymous')).toBeNull();
  });

  it('a stored value that does not parse is kept aside; entries without id or word are skipped', async () => {
    localStorage.setItem('pivra_vocabulary_words_u1', '[{"id":"a"');
    const first = await device();
    expect(first.result.current.savedWords).toEqual([]);
    expect(localStorage.getItem('pivra_vocabulary_words_unreadable_u1')).toBe('[{"id":"a"');
    expect(stored()).toEqual([]);
    first.unmount();

    localStorage.setItem('pivra_vocabulary_words_u1', JSON.stringify([{ id: 'a', word: 'kept', savedAt: 1 }, { id: 2, word: 'x' }, { word: 'y' }, null]));
    const second = await device();
    expect(words(second.result)).toEqual(['kept']);
  });

  it('a full storage keeps the list in memory and in the push, leaves the stored copy, and warns once', async () => {
    const { result } = await device();
    act(() => result.current.saveWord({ word: 'first' }));
    const before = localStorage.getItem('pivra_vocabulary_words_u1');
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith('pivra_vocabulary_words_')) throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
    act(() => result.current.saveWord({ word: 'second' }));
    act(() => result.current.saveWord({ word: 'third' }));
    expect(words(result)).toEqual(['third', 'second', 'first']);
    expect(localStorage.getItem('pivra_vocabulary_words_u1')).toBe(before);
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(cloudIds()).toEqual(['third', 'second', 'first']);
    const toasts = vi.mocked(sendWindowEvent).mock.calls.filter(([name]) => name === 'pivra-toast');
    expect(toasts).toEqual([['pivra-toast', STORAGE_FULL_TOAST]]);
  });

  it('a push pending at a change of user never reaches the other user\'s document', async () => {
    const view = render(<UserScopeProvider key="u1" uid="u1"><DictionaryProvider><Saver word="private" /></DictionaryProvider></UserScopeProvider>);
    await settle(0);
    signedIn = 'u2';
    view.rerender(<UserScopeProvider key="u2" uid="u2"><DictionaryProvider><Saver /></DictionaryProvider></UserScopeProvider>);
    await settle(10_000);
    expect(cloud.documents.get('users/u2/sync/dictionary')).toBeUndefined();
    expect(cloud.documents.get(DOC)).toBeUndefined();
    expect(stored('u2')).toEqual([]);
  });

  it('the settings copy holds no vocabulary key, pushed or restored', () => {
    localStorage.setItem('fontSize_u1', 'text-lg');
    localStorage.setItem('pivra_vocabulary_words_u1', '[]');
    localStorage.setItem('pivra_vocabulary_unpushed_u1', '{}');
    localStorage.setItem('pivra_vocabulary_words_unreadable_u1', 'x');
    expect(userEntries('u1')).toEqual({ fontSize_u1: 'text-lg' });
    localStorage.clear();
    expect(writeSettingsCopy('u1', { fontSize_u1: 'text-sm', pivra_vocabulary_words_u1: '[{"id":"old"}]' })).toBe(1);
    expect(localStorage.getItem('pivra_vocabulary_words_u1')).toBeNull();
  });
});

function Saver({ word }: { word?: string }) {
  const store = useDictionaryContext();
  if (word && store.savedWords.length === 0) queueMicrotask(() => store.saveWord({ word }));
  return null;
}

describe('two devices of one user', () => {
  async function twoDevices() {
    const a = await device();
    const b = await device();
    return { a: a.result, b: b.result };
  }

  it.each([
    ['offline', () => {
      const spy = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
      return () => spy.mockRestore();
    }],
    ['with a failing push', () => {
      cloud.beforeWrite = () => Promise.reject(new Error('unavailable'));
      return () => (cloud.beforeWrite = undefined);
    }],
  ])('a word saved %s survives a snapshot 31 s later and reaches the cloud once a push succeeds', async (_name, breakIt) => {
    const { a, b } = await twoDevices();
    act(() => b.current.saveWord({ word: 'shared' }));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(cloudIds()).toEqual(['shared']);

    const restore = breakIt();
    act(() => a.current.saveWord({ word: 'offline' }));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(cloudIds()).toEqual(['shared']);
    await settle(31_000);

    // The other device changes something: the snapshot reaches this one, which keeps its word.
    restore();
    act(() => b.current.updateWordNotes(b.current.savedWords[0].id, 'note'));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(words(a)).toContain('offline');
    // ...and pushes it again, now that writing works.
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(cloudIds()).toEqual(expect.arrayContaining(['offline', 'shared']));
    await settle(0);
    expect(words(b)).toEqual(expect.arrayContaining(['offline', 'shared']));
    expect(JSON.parse(localStorage.getItem('pivra_vocabulary_unpushed_u1')!)).toEqual({ changed: {}, removed: {} });
  });

  it('a word removed here before its push stays removed; one removed on the other device goes', async () => {
    const { a, b } = await twoDevices();
    act(() => a.current.saveWord({ word: 'one' }));
    act(() => a.current.saveWord({ word: 'two' }));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(words(b)).toEqual(['two', 'one']);
    await settle(40_000);

    cloud.beforeWrite = () => Promise.reject(new Error('unavailable'));
    act(() => a.current.removeWord(a.current.savedWords.find((w) => w.word === 'one')!.id));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    cloud.beforeWrite = undefined;
    // The other device's change brings a copy that still holds "one".
    act(() => b.current.updateWordNotes(b.current.savedWords[0].id, 'from b'));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(words(a)).toEqual(['two']);
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(cloudIds()).toEqual(['two']);
    expect(words(b)).toEqual(['two']);

    // Once the grace after the last change has passed, a removal on the other device carries over.
    await settle(31_000);
    act(() => b.current.removeWord(b.current.savedWords[0].id));
    await settle(VOCABULARY_PUSH_DELAY_MS);
    expect(words(a)).toEqual([]);
  });
});
