import dictionary from 'dictionary-en';
import { expect, it } from 'vitest';
import { answer, type CheckerState } from './spellCheckerCore';

const text = new TextDecoder();
const files = (name: 'aff' | 'dic') => text.decode(dictionary[name]);

it('builds the checker with the user words and answers checks, suggestions and additions', () => {
  const state: CheckerState = { checker: null };
  expect(answer(state, { type: 'load', aff: files('aff'), dic: files('dic'), words: ['Pivra'] })).toEqual({
    type: 'loaded',
  });
  expect(answer(state, { type: 'misspelled', id: 1, words: ['the', 'teh', 'Pivra', 'zelvo'] })).toEqual({
    type: 'misspelled',
    id: 1,
    flags: [false, true, false, true],
  });
  expect(answer(state, { type: 'suggestions', id: 2, word: 'the' })).toEqual({ type: 'suggestions', id: 2, suggestions: null });
  const offered = answer(state, { type: 'suggestions', id: 3, word: 'teh' });
  expect(offered?.type === 'suggestions' && offered.suggestions?.[0]).toBe('the');
  expect(answer(state, { type: 'add', words: ['zelvo'] })).toBeNull();
  expect(answer(state, { type: 'misspelled', id: 4, words: ['zelvo'] })).toEqual({ type: 'misspelled', id: 4, flags: [false] });
});

it('says so when the files make no checker, and then marks nothing', () => {
  const state: CheckerState = { checker: null };
  expect(answer(state, { type: 'load', aff: undefined as unknown as string, dic: '', words: [] })?.type).toBe('failed');
  expect(answer(state, { type: 'misspelled', id: 1, words: ['teh'] })).toEqual({ type: 'misspelled', id: 1, flags: [false] });
  expect(answer(state, { type: 'suggestions', id: 2, word: 'teh' })).toEqual({ type: 'suggestions', id: 2, suggestions: null });
});
