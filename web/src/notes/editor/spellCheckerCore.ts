// The spell checker's answers to the page's questions about words, from a checker it builds from
// the dictionary files. Runs in the spell worker, or on the page's thread where no worker starts.

import nspell from 'nspell';
import { suggestionsFor, type WordChecker } from './spellRules';

export type SpellRequest =
  | { type: 'load'; aff: string; dic: string; words: string[] }
  | { type: 'misspelled'; id: number; words: string[] }
  | { type: 'suggestions'; id: number; word: string }
  | { type: 'add'; words: string[] };

export type SpellAnswer =
  | { type: 'loaded' }
  | { type: 'failed'; error: string }
  | { type: 'misspelled'; id: number; flags: boolean[] }
  | { type: 'suggestions'; id: number; suggestions: string[] | null };

export interface CheckerState {
  checker: (WordChecker & { add(word: string): unknown }) | null;
}

/** The answer to one request; adding words answers nothing. */
export function answer(state: CheckerState, request: SpellRequest): SpellAnswer | null {
  switch (request.type) {
    case 'load':
      try {
        state.checker = nspell(request.aff, request.dic);
        for (const word of request.words) state.checker.add(word);
        return { type: 'loaded' };
      } catch (error) {
        return { type: 'failed', error: String(error) };
      }
    case 'misspelled':
      return {
        type: 'misspelled',
        id: request.id,
        flags: request.words.map((word) => (state.checker ? !state.checker.correct(word) : false)),
      };
    case 'suggestions': {
      const checker = state.checker;
      const correct = !checker || checker.correct(request.word);
      return { type: 'suggestions', id: request.id, suggestions: correct ? null : suggestionsFor(request.word, checker) };
    }
    case 'add':
      for (const word of request.words) state.checker?.add(word);
      return null;
  }
}

