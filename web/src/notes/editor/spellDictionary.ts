// One English checker for the page, built on first need from the dictionary files that the build
// ships as assets, with the device's own words added.

import affUrl from '@spell-dictionary/index.aff?url';
import dicUrl from '@spell-dictionary/index.dic?url';
import type { WordChecker } from './spellRules';
import { readUserWords } from './spellRules';

export interface PageChecker extends WordChecker {
  add(word: string): void;
}

export const DICTIONARY_FAILURE = '[spellcheck] failed to initialise dictionary:';

let loading: Promise<PageChecker | null> | null = null;

async function fetchText(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.text();
}

async function load(): Promise<PageChecker | null> {
  try {
    const [{ default: nspell }, aff, dic] = await Promise.all([
      import('nspell'),
      fetchText(affUrl),
      fetchText(dicUrl),
    ]);
    const checker = nspell(aff, dic);
    for (const word of readUserWords(window.localStorage)) checker.add(word);
    return checker;
  } catch (error) {
    console.error(DICTIONARY_FAILURE, error);
    return null;
  }
}

/** The page's checker; every caller waits for the same loading, which a failure does not repeat. */
export function loadSpellChecker(): Promise<PageChecker | null> {
  loading ??= load();
  return loading;
}

/** For tests: a page of their own, whose checker is given, or still loading. */
export function resetSpellCheckerForTests(checker?: PageChecker | null | Promise<PageChecker | null>): void {
  loading = checker === undefined ? null : Promise.resolve(checker);
}
