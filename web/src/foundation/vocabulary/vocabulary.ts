import type { WordInfo } from '../ai/dictionary';

// The saved words as data: the record, the upsert, reading a stored list, and the merge with a
// copy from another device. No storage, timers or React here.

export interface SavedWord extends WordInfo {
  /** Made once at the first save and never changed. */
  id: string;
  notes?: string;
  mastered?: boolean;
  /** Epoch milliseconds of the last change made on this device. */
  savedAt: number;
}

/** What a caller passes to save a word: the look-up's fields, the word itself at least. */
export type WordFields = Partial<WordInfo> & { word: string; notes?: string };

/**
 * The changes of this device that its cloud document has not received yet, each with the number
 * of the change, so that a push clears only what it carried.
 */
export interface Unpushed {
  changed: Record<string, number>;
  removed: Record<string, number>;
}

export const emptyUnpushed = (): Unpushed => ({ changed: {}, removed: {} });

export const hasUnpushed = (unpushed: Unpushed) =>
  Object.keys(unpushed.changed).length > 0 || Object.keys(unpushed.removed).length > 0;

/** A word absent from the cloud copy stays this long after its save before the copy decides. */
export const MERGE_GRACE_MS = 30_000;

export function newWordId(): string {
  return Math.random().toString(36).slice(2, 11) || '0';
}

const sameWord = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** The saved word that equals the word (trimmed), ignoring case. */
export function findSavedWord(list: readonly SavedWord[], word: string): SavedWord | undefined {
  const wanted = word.trim();
  return list.find((saved) => sameWord(saved.word, wanted));
}

/** Only the fields the caller gave: a missing one leaves the stored value alone. */
function givenFields(fields: WordFields): Partial<SavedWord> {
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined)) as Partial<SavedWord>;
}

/** The list after saving a word, and the id it has; null when the word is blank. */
export function upsertWord(
  list: readonly SavedWord[],
  fields: WordFields,
  now: number,
  makeId: () => string = newWordId,
): { list: SavedWord[]; id: string } | null {
  const trimmed = fields.word.trim();
  if (trimmed === '') return null;
  const index = list.findIndex((saved) => sameWord(saved.word, trimmed));
  if (index >= 0) {
    const existing = list[index];
    const updated: SavedWord = { ...existing, ...givenFields(fields), id: existing.id, savedAt: now };
    if (existing.mastered !== undefined) updated.mastered = existing.mastered;
    const next = [...list];
    next[index] = updated;
    return { list: next, id: existing.id };
  }
  const created = { ...givenFields(fields), id: makeId(), savedAt: now } as SavedWord;
  return { list: [created, ...list], id: created.id };
}

const isEntry = (value: unknown): value is SavedWord =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as SavedWord).id === 'string' &&
  typeof (value as SavedWord).word === 'string';

/** The usable entries of a stored or received list: anything without a text id and word is skipped. */
export function usableEntries(value: unknown): SavedWord[] {
  return Array.isArray(value) ? value.filter(isEntry) : [];
}

/** Whether two values hold the same content, whatever the order of their keys. */
export function sameContent(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((item, i) => sameContent(item, other[i]));
  }
  const left = Object.entries(a).filter(([, value]) => value !== undefined);
  const right = b as Record<string, unknown>;
  const rightCount = Object.values(right).filter((value) => value !== undefined).length;
  return left.length === rightCount && left.every(([key, value]) => sameContent(value, right[key]));
}

const savedAtOf = (word: SavedWord) => (typeof word.savedAt === 'number' ? word.savedAt : 0);

/**
 * The local list after a copy from the cloud arrived. Words this device saved or changed and has
 * not pushed yet stay even when the copy lacks them, and words it removed and has not pushed yet
 * do not come back. Answers the local list itself when nothing changed.
 */
export function mergeVocabulary(
  local: readonly SavedWord[],
  remotePayload: unknown,
  now: number,
  unpushed: Unpushed = emptyUnpushed(),
): { list: readonly SavedWord[]; changed: boolean } {
  const remote = usableEntries(remotePayload);
  const localById = new Map(local.map((word) => [word.id, word]));
  const remoteIds = new Set<string>();
  const merged: SavedWord[] = [];
  let changed = false;

  for (const remoteWord of remote) {
    if (remoteIds.has(remoteWord.id)) continue;
    remoteIds.add(remoteWord.id);
    const localWord = localById.get(remoteWord.id);
    if (!localWord) {
      if (remoteWord.id in unpushed.removed) continue;
      merged.push(remoteWord);
      changed = true;
    } else if (savedAtOf(remoteWord) > savedAtOf(localWord)) {
      merged.push(remoteWord);
      changed = true;
    } else {
      merged.push(localWord);
      if (!sameContent(localWord, remoteWord)) changed = true;
    }
  }

  for (const localWord of local) {
    if (remoteIds.has(localWord.id)) continue;
    const recent = now - savedAtOf(localWord) < MERGE_GRACE_MS;
    if (recent || localWord.id in unpushed.changed) {
      merged.push(localWord);
    }
    changed = true;
  }

  if (!changed) return { list: local, changed: false };
  merged.sort((a, b) => savedAtOf(b) - savedAtOf(a));
  return { list: merged, changed: true };
}
