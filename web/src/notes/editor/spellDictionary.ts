// One English checker for the page, built on first need from the dictionary files that the build
// ships as assets, with the device's own words added. It is built and asked in a worker, so that
// building it never stalls typing; where no worker starts, it is built on the page's thread.

import affUrl from '@spell-dictionary/index.aff?url';
import dicUrl from '@spell-dictionary/index.dic?url';
import type { CheckerState, SpellAnswer, SpellRequest } from './spellCheckerCore';
import { readUserWords } from './spellRules';

export interface PageChecker {
  /** For each word, whether it is misspelled. */
  misspelled(words: string[]): Promise<boolean[]>;
  /** The suggestions for a misspelled word; null for a correct one. */
  suggestions(word: string): Promise<string[] | null>;
  add(words: string[]): void;
}

export const DICTIONARY_FAILURE = '[spellcheck] failed to initialise dictionary:';

let loading: Promise<PageChecker | null> | null = null;

async function fetchText(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.text();
}

/** A checker in a worker; rejects when the worker cannot start or build it. */
function inWorker(load: SpellRequest): Promise<PageChecker> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./spellWorker.ts', import.meta.url), { type: 'module' });
    const waiting = new Map<number, (answer: SpellAnswer) => void>();
    let next = 0;
    const ask = (request: (id: number) => SpellRequest) =>
      new Promise<SpellAnswer>((done) => {
        const id = ++next;
        waiting.set(id, done);
        worker.postMessage(request(id));
      });
    const checker: PageChecker = {
      misspelled: async (words) => {
        const reply = await ask((id) => ({ type: 'misspelled', id, words }));
        return reply.type === 'misspelled' ? reply.flags : words.map(() => false);
      },
      suggestions: async (word) => {
        const reply = await ask((id) => ({ type: 'suggestions', id, word }));
        return reply.type === 'suggestions' ? reply.suggestions : null;
      },
      add: (words) => worker.postMessage({ type: 'add', words } satisfies SpellRequest),
    };
    worker.onmessage = (event: MessageEvent<SpellAnswer>) => {
      const reply = event.data;
      if (reply.type === 'loaded') resolve(checker);
      else if (reply.type === 'failed') reject(new Error(reply.error));
      else {
        waiting.get(reply.id)?.(reply);
        waiting.delete(reply.id);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error(event.message || 'the spell worker did not start'));
    };
    worker.postMessage(load);
  });
}

/** The same checker on the page's thread. */
async function onPage(load: SpellRequest): Promise<PageChecker> {
  const { answer } = await import('./spellCheckerCore');
  const state: CheckerState = { checker: null };
  const loaded = answer(state, load);
  if (loaded?.type === 'failed') throw new Error(loaded.error);
  return {
    misspelled: async (words) => {
      const reply = answer(state, { type: 'misspelled', id: 0, words });
      return reply?.type === 'misspelled' ? reply.flags : [];
    },
    suggestions: async (word) => {
      const reply = answer(state, { type: 'suggestions', id: 0, word });
      return reply?.type === 'suggestions' ? reply.suggestions : null;
    },
    add: (words) => void answer(state, { type: 'add', words }),
  };
}

async function load(): Promise<PageChecker | null> {
  try {
    const [aff, dic] = await Promise.all([fetchText(affUrl), fetchText(dicUrl)]);
    const request: SpellRequest = { type: 'load', aff, dic, words: readUserWords(window.localStorage) };
    try {
      return await inWorker(request);
    } catch {
      return await onPage(request);
    }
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
