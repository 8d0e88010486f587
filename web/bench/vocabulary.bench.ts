import { afterAll, bench, describe } from 'vitest';
import { logCards } from '../src/dashboard/zelvoModel';
import { emptyUnpushed, mergeVocabulary, upsertWord, type SavedWord } from '../src/foundation/vocabulary/vocabulary';

// The vocabulary with 10,000 saved words. Goals (medians): a merge of 10,000 local with 10,000
// remote words, 1 % changed on each side and 50 unpushed, at most 20 ms; a save with its write to
// local storage at most 30 ms; the studio log's cards for one search keystroke (the list the log
// shows, without drawing) well within the 50 ms of a keystroke to the updated list.

const NOW = Date.now();
const makeWord = (i: number, savedAt: number): SavedWord => ({
  id: `id${i}`,
  word: `word${i}`,
  phonetics: `/wɜːd${i}/`,
  partOfSpeech: i % 3 ? 'noun' : 'verb',
  definition: `The ${i}th word of the benchmark, defined in one sentence.`,
  etymology: 'From the benchmark.',
  examples: [`An example of word${i}.`],
  synonyms: [`syn${i}`],
  antonyms: [],
  isHomonym: false,
  homonymExplanation: '',
  meanings: [],
  savedAt,
});

const local = Array.from({ length: 10_000 }, (_, i) => makeWord(i, NOW - 120_000 - i));
const remote = local.map((word, i) => (i % 100 === 0 ? { ...word, notes: 'remote change', savedAt: word.savedAt + 1 } : { ...word }));
const changedLocal = local.map((word, i) => (i % 100 === 50 ? { ...word, notes: 'local change', savedAt: word.savedAt + 1 } : word));
const unpushed = emptyUnpushed();
for (let i = 0; i < 50; i++) unpushed.changed[`id${i * 7}`] = i + 1;

const timings = { merge: [] as number[], save: [] as number[], search: [] as number[] };
const timed = (list: number[], run: () => void) => {
  const started = performance.now();
  run();
  list.push(performance.now() - started);
};
let step = 0;
const TEXTS = ['w', 'wo', 'wor', 'word', 'word9'];

describe('vocabulary of 10,000 words', () => {
  bench('merge with a remote copy', () => timed(timings.merge, () => mergeVocabulary(changedLocal, remote, NOW, unpushed)));
  bench('save a word and store the list', () =>
    timed(timings.save, () => {
      const saved = upsertWord(local, { word: `word${step++ % 10_000}`, notes: 'n' }, Date.now());
      localStorage.setItem('pivra_vocabulary_words_bench', JSON.stringify(saved!.list));
    }),
  );
  bench('log cards for a search keystroke', () =>
    timed(timings.search, () => logCards(local, TEXTS[step++ % TEXTS.length], 'all', 'newest')),
  );
});

afterAll(() => {
  const median = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)] ?? NaN;
  for (const [name, list, goal] of [
    ['merge 10,000 x 10,000', timings.merge, 20],
    ['save into 10,000 with its write', timings.save, 30],
    ['studio log search keystroke (cards only)', timings.search, 50],
  ] as const) {
    const value = median(list);
    console.log(`[bench] ${name}: median ${value.toFixed(2)} ms (goal <= ${goal} ms, ${value <= goal ? 'within' : 'OVER'})`);
  }
});
