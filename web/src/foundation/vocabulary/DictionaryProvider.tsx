import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  readUserValue,
  sendWindowEvent,
  USER_KEYS,
  writeUserJson,
  writeUserValue,
} from '../storage';
import { pushSyncDoc, subscribeSyncDoc } from '../sync/cloudSync';
import { useUserScope } from '../userScope';
import {
  emptyUnpushed,
  findSavedWord,
  hasUnpushed,
  mergeVocabulary,
  upsertWord,
  usableEntries,
  type SavedWord,
  type Unpushed,
  type WordFields,
} from './vocabulary';

// The signed-in user's saved words: kept in local storage under the user's key, copied to the
// user's cloud document "dictionary" shortly after each change, and merged with that document
// when another device changes it.

export const VOCABULARY_PUSH_DELAY_MS = 1_500;

export const STORAGE_FULL_TOAST = {
  title: 'Vocabulary Not Stored',
  message: 'Local storage is full: your saved words are kept while the program runs, but not on this device.',
  type: 'warning',
  skipHistory: true,
} as const;

export interface VocabularyStore {
  savedWords: SavedWord[];
  saveWord: (fields: WordFields) => void;
  removeWord: (id: string) => void;
  isWordSaved: (word: string) => boolean;
  updateWordNotes: (id: string, notes: string) => void;
  toggleMastered: (id: string, value?: boolean) => void;
  markMastered: (id: string, value: boolean) => void;
}

/** The stored list; a value that cannot be used is kept aside under its own key first. */
function loadList(storageId: string): SavedWord[] {
  const stored = readUserValue(USER_KEYS.vocabularyWords, storageId);
  if (stored === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    parsed = undefined;
  }
  if (!Array.isArray(parsed)) {
    console.warn('[vocabulary] the stored list could not be read; it is kept aside');
    writeUserValue(USER_KEYS.vocabularyBackup, storageId, stored);
    return [];
  }
  return usableEntries(parsed);
}

function loadUnpushed(storageId: string): Unpushed {
  try {
    const parsed = JSON.parse(readUserValue(USER_KEYS.vocabularyUnpushed, storageId) ?? 'null') as Unpushed | null;
    if (parsed && typeof parsed.changed === 'object' && typeof parsed.removed === 'object') {
      return { changed: { ...parsed.changed }, removed: { ...parsed.removed } };
    }
  } catch {
    // An unreadable record counts as nothing pending.
  }
  return emptyUnpushed();
}

let changeNumber = 0;

/**
 * The vocabulary of one account (`uid` null: nobody signed in, kept under `storageId` and never
 * pushed or merged). The caller rebuilds it on a change of account.
 */
export function useVocabularyStore(uid: string | null, storageId: string): VocabularyStore {
  const [savedWords, setSavedWords] = useState<SavedWord[]>([]);
  const [loaded, setLoaded] = useState(false);
  const list = useRef<SavedWord[]>([]);
  const unpushed = useRef<Unpushed>(emptyUnpushed());
  const pushTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const warnedFull = useRef(false);
  const alive = useRef(true);

  const storeList = useCallback(
    (next: SavedWord[]) => {
      list.current = next;
      setSavedWords(next);
      // A refused write leaves the stored copy as it was; the list lives on here and in the push.
      if (!writeUserJson(USER_KEYS.vocabularyWords, storageId, next) && !warnedFull.current) {
        warnedFull.current = true;
        sendWindowEvent('pivra-toast', STORAGE_FULL_TOAST);
      }
    },
    [storageId],
  );

  const storeUnpushed = useCallback(() => {
    if (uid) writeUserJson(USER_KEYS.vocabularyUnpushed, storageId, unpushed.current);
  }, [uid, storageId]);

  const push = useCallback(async () => {
    pushTimer.current = undefined;
    if (!uid) return;
    const carried: Unpushed = { changed: { ...unpushed.current.changed }, removed: { ...unpushed.current.removed } };
    const outcome = await pushSyncDoc('dictionary', list.current, { uid });
    if (outcome.status !== 'synced') {
      if (outcome.status !== 'skipped') console.error('Failed to sync dictionary with Firebase:', outcome);
      return;
    }
    if (!alive.current) return;
    // Only what this push carried is cleared; a change made meanwhile waits for the next one.
    const pending = unpushed.current;
    for (const [id, number] of Object.entries(carried.changed)) {
      if (pending.changed[id] === number) delete pending.changed[id];
    }
    for (const [id, number] of Object.entries(carried.removed)) {
      if (pending.removed[id] === number) delete pending.removed[id];
    }
    storeUnpushed();
  }, [uid, storeUnpushed]);

  const schedulePush = useCallback(() => {
    clearTimeout(pushTimer.current);
    pushTimer.current = setTimeout(() => void push(), VOCABULARY_PUSH_DELAY_MS);
  }, [push]);

  /** A change made here: stored, remembered until pushed, and pushed after a pause. */
  const change = useCallback(
    (next: SavedWord[], touched: { changed?: string; removed?: string }) => {
      if (uid) {
        const number = ++changeNumber;
        if (touched.changed) unpushed.current.changed[touched.changed] = number;
        if (touched.removed) {
          delete unpushed.current.changed[touched.removed];
          unpushed.current.removed[touched.removed] = number;
        }
        storeUnpushed();
      }
      storeList(next);
      schedulePush();
    },
    [uid, storeList, storeUnpushed, schedulePush],
  );

  useEffect(() => {
    alive.current = true;
    const initial = loadList(storageId);
    unpushed.current = uid ? loadUnpushed(storageId) : emptyUnpushed();
    storeList(initial);
    setLoaded(true);
    return () => {
      alive.current = false;
      // A push still waiting belongs to this account: it must never go out for the next one.
      clearTimeout(pushTimer.current);
      pushTimer.current = undefined;
    };
  }, [uid, storageId, storeList]);

  useEffect(() => {
    if (!loaded || !uid) return;
    return subscribeSyncDoc<unknown>('dictionary', (document) => {
      if (document && document.payload !== undefined && document.payload !== null) {
        const merged = mergeVocabulary(list.current, document.payload, Date.now(), unpushed.current);
        if (merged.changed) storeList([...merged.list]);
      }
      if (hasUnpushed(unpushed.current)) schedulePush();
    });
  }, [loaded, uid, storeList, schedulePush]);

  const saveWord = useCallback(
    (fields: WordFields) => {
      const saved = upsertWord(list.current, fields, Date.now());
      if (saved) change(saved.list, { changed: saved.id });
    },
    [change],
  );

  const removeWord = useCallback(
    (id: string) => change(list.current.filter((word) => word.id !== id), { removed: id }),
    [change],
  );

  const updateWord = useCallback(
    (id: string, patch: (word: SavedWord) => Partial<SavedWord>) => {
      const now = Date.now();
      const next = list.current.map((word) => (word.id === id ? { ...word, ...patch(word), savedAt: now } : word));
      change(next, { changed: list.current.some((word) => word.id === id) ? id : undefined });
    },
    [change],
  );

  const updateWordNotes = useCallback((id: string, notes: string) => updateWord(id, () => ({ notes })), [updateWord]);
  const toggleMastered = useCallback(
    (id: string, value?: boolean) => updateWord(id, (word) => ({ mastered: value ?? !word.mastered })),
    [updateWord],
  );
  const markMastered = useCallback((id: string, value: boolean) => toggleMastered(id, value), [toggleMastered]);
  const isWordSaved = useCallback((word: string) => findSavedWord(savedWords, word) !== undefined, [savedWords]);

  return useMemo(
    () => ({ savedWords, saveWord, removeWord, isWordSaved, updateWordNotes, toggleMastered, markMastered }),
    [savedWords, saveWord, removeWord, isWordSaved, updateWordNotes, toggleMastered, markMastered],
  );
}

const DictionaryContext = createContext<VocabularyStore | null>(null);

/** The vocabulary of the account in scope; sits inside the per-account providers. */
export function DictionaryProvider({ children }: { children: ReactNode }) {
  const { uid, storageId } = useUserScope();
  const store = useVocabularyStore(uid, storageId);
  return <DictionaryContext.Provider value={store}>{children}</DictionaryContext.Provider>;
}

export function useDictionaryContext(): VocabularyStore {
  const store = useContext(DictionaryContext);
  if (!store) throw new Error('useDictionaryContext must be used within a DictionaryProvider');
  return store;
}
