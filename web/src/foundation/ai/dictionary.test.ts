import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openStandInSession, type ScriptRule, type StandInSession } from '../../testing/backendStandIn';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { buildWordInfo, LOOKUP_LIMIT_MS, LOOKUP_TEXTS, lookupWordInfo } from './dictionary';

let backend: StandInSession;
let host: FakeHost;
beforeEach(() => {
  backend = openStandInSession();
  host = installFakeHost();
  vi.stubEnv('VITE_API_BASE', backend.base);
  vi.stubEnv('VITE_DICTIONARY_API_BASE', backend.base);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  host.uninstall();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

// The cache lives as long as the page: every case looks up a word of its own.
let serial = 0;
const freshWord = () => `word${++serial}x${Date.now().toString(36)}`;
const paths = async () => (await backend.requests()).map((r) => `${r.method} ${r.path}`);
const backendPath = (word: string) => `GET /dictionary/${word}`;
const publicPath = (word: string) => `GET /api/v2/entries/en/${word}`;

describe('lookupWordInfo against the stand-in', () => {
  it.each<{
    name: string;
    rules: (word: string) => ScriptRule[];
    dictionaryBase?: string;
    /** '' for a build that names no back end. */
    apiBase?: string;
    outcome: (word: string) => { definition: string } | { error: string };
    requests: (word: string) => string[];
  }>([
    {
      name: 'the back end answers',
      rules: () => [],
      outcome: (w) => ({ definition: `A stand-in definition of "${w}".` }),
      requests: (w) => [backendPath(w)],
    },
    {
      name: 'an HTML page with status 200 falls back',
      rules: () => [{ path: '/dictionary/', reply: { body: '<html><body>hi</body></html>', contentType: 'text/html' } }],
      outcome: (w) => ({ definition: `A public definition of "${w}".` }),
      requests: (w) => [backendPath(w), publicPath(w)],
    },
    {
      name: 'an HTML body sent as JSON falls back',
      rules: () => [{ path: '/dictionary/', reply: { body: '  <!DOCTYPE html><html></html>' } }],
      outcome: (w) => ({ definition: `A public definition of "${w}".` }),
      requests: (w) => [backendPath(w), publicPath(w)],
    },
    ...['null', 'false', '0', '""', '{oops'].map((body) => ({
      name: `a body of ${body} falls back`,
      rules: (): ScriptRule[] => [{ path: '/dictionary/', reply: { body } }],
      outcome: (w: string) => ({ definition: `A public definition of "${w}".` }),
      requests: (w: string) => [backendPath(w), publicPath(w)],
    })),
    ...[401, 404, 500, 503].map((status) => ({
      name: `a back end status ${status} falls back`,
      rules: (): ScriptRule[] => [{ path: '/dictionary/', reply: { status } }],
      outcome: (w: string) => ({ definition: `A public definition of "${w}".` }),
      requests: (w: string) => [backendPath(w), publicPath(w)],
    })),
    {
      name: 'a dropped back-end connection falls back',
      rules: () => [{ path: '/dictionary/', reply: { drop: true } }],
      outcome: (w) => ({ definition: `A public definition of "${w}".` }),
      requests: (w) => [backendPath(w), publicPath(w)],
    },
    {
      name: 'the public service does not know the word',
      rules: () => [
        { path: '/dictionary/', reply: { status: 500 } },
        { path: '/api/v2/entries/en/', reply: { status: 404, json: { title: 'No Definitions Found' } } },
      ],
      outcome: (w) => ({ error: `Word "${w}" not found in dictionary database.` }),
      requests: (w) => [backendPath(w), publicPath(w)],
    },
    ...[400, 429, 500, 502].map((status) => ({
      name: `the public service answers ${status}`,
      rules: (): ScriptRule[] => [
        { path: '/dictionary/', reply: { status: 500 } },
        { path: '/api/v2/entries/en/', reply: { status } },
      ],
      outcome: () => ({ error: LOOKUP_TEXTS.fallbackFailed }),
      requests: (w: string) => [backendPath(w), publicPath(w)],
    })),
    {
      name: 'no public service configured: nothing is sent to one',
      rules: () => [{ path: '/dictionary/', reply: { status: 502 } }],
      dictionaryBase: '',
      outcome: () => ({ error: LOOKUP_TEXTS.fallbackFailed }),
      requests: (w) => [backendPath(w)],
    },
    {
      name: 'a public service outside https is not used',
      rules: () => [{ path: '/dictionary/', reply: { status: 502 } }],
      dictionaryBase: 'http://dictionary.example',
      outcome: () => ({ error: LOOKUP_TEXTS.fallbackFailed }),
      requests: (w) => [backendPath(w)],
    },
    {
      name: 'neither a back end nor a public service: says so, and asks nobody',
      rules: () => [],
      apiBase: '',
      dictionaryBase: '',
      outcome: () => ({ error: 'No AI service is configured for this program.' }),
      requests: () => [],
    },
    {
      name: 'no back end but a public service: the public service answers',
      rules: () => [],
      apiBase: '',
      outcome: (w) => ({ definition: `A public definition of "${w}".` }),
      requests: (w) => [publicPath(w)],
    },
    {
      name: 'no back end, and the public service fails: its own text',
      rules: () => [{ path: '/api/v2/entries/en/', reply: { status: 500 } }],
      apiBase: '',
      outcome: () => ({ error: LOOKUP_TEXTS.fallbackFailed }),
      requests: (w) => [publicPath(w)],
    },
    {
      name: 'an empty list has no entry',
      rules: () => [{ path: '/dictionary/', reply: { json: [] } }],
      outcome: (w) => ({ error: `Word "${w}" definition details unavailable.` }),
      requests: (w) => [backendPath(w)],
    },
    {
      name: 'a list of a text has no entry',
      rules: () => [{ path: '/dictionary/', reply: { json: ['text'] } }],
      outcome: (w) => ({ error: `Word "${w}" definition details unavailable.` }),
      requests: (w) => [backendPath(w)],
    },
    {
      name: 'a dropped public connection is described',
      rules: () => [
        { path: '/dictionary/', reply: { status: 500 } },
        { path: '/api/v2/entries/en/', reply: { drop: true } },
      ],
      outcome: () => ({ error: 'fetch failed' }),
      requests: (w) => [backendPath(w), publicPath(w)],
    },
    {
      name: 'a public answer that is no JSON is described',
      rules: () => [
        { path: '/dictionary/', reply: { status: 500 } },
        { path: '/api/v2/entries/en/', reply: { body: 'not json' } },
      ],
      outcome: () => ({ error: expect.stringContaining('JSON') as unknown as string }),
      requests: (w) => [backendPath(w), publicPath(w)],
    },
  ])('$name', async ({ rules, dictionaryBase, apiBase, outcome, requests }) => {
    const word = freshWord();
    await backend.script(rules(word));
    if (dictionaryBase !== undefined) vi.stubEnv('VITE_DICTIONARY_API_BASE', dictionaryBase);
    if (apiBase !== undefined) {
      vi.stubEnv('VITE_API_BASE', apiBase);
      vi.stubEnv('VITE_HOSTED_API_BASE', apiBase);
    }
    const expected = outcome(word);
    if ('error' in expected) {
      await expect(lookupWordInfo(word)).rejects.toThrow(expect.objectContaining({ message: expected.error }));
    } else {
      await expect(lookupWordInfo(word)).resolves.toMatchObject({ word, definition: expected.definition });
    }
    expect(await paths()).toEqual(requests(word));
  });

  it('cleans the word, caches it under its lower-case form and answers a second look-up from the cache', async () => {
    const word = freshWord();
    const first = await lookupWordInfo(`  "${word.toUpperCase()}!"  `);
    expect(first.word).toBe(word.toUpperCase());
    expect(await paths()).toEqual([backendPath(word.toUpperCase())]);
    await expect(lookupWordInfo(word)).resolves.toBe(first);
    await expect(lookupWordInfo(`${word}?`)).resolves.toBe(first);
    expect(await paths()).toHaveLength(1);
  });

  it('joins a hyphenated word and keeps inner blanks', async () => {
    const word = freshWord();
    await lookupWordInfo(` well-${word} `);
    await lookupWordInfo(`a ${word}`);
    expect(await paths()).toEqual([backendPath(`well${word}`), backendPath(encodeURIComponent(`a ${word}`))]);
  });

  it('a text of quotes and full stops fails without a request', async () => {
    await expect(lookupWordInfo(` "'.." `)).rejects.toThrow(LOOKUP_TEXTS.invalidWord);
    expect(await paths()).toEqual([]);
  });

  it('a failure leaves no cache entry', async () => {
    const word = freshWord();
    await backend.script([
      { path: '/dictionary/', times: 1, reply: { status: 500 } },
      { path: '/api/v2/entries/en/', times: 1, reply: { status: 404 } },
    ]);
    await expect(lookupWordInfo(word)).rejects.toThrow('not found');
    await expect(lookupWordInfo(word)).resolves.toMatchObject({ word });
    expect(await paths()).toEqual([backendPath(word), publicPath(word), backendPath(word)]);
  });

  it("passes the caller's abort on unchanged, given before or during the look-up", async () => {
    const early = new AbortController();
    early.abort();
    await expect(lookupWordInfo(freshWord(), early.signal)).rejects.toBe(early.signal.reason);
    expect(await paths()).toEqual([]);

    const word = freshWord();
    await backend.script([{ path: '/dictionary/', reply: { delayMs: 60_000 } }]);
    const during = new AbortController();
    const pending = lookupWordInfo(word, during.signal);
    await vi.waitFor(async () => expect(await paths()).toEqual([backendPath(word)]), { timeout: 10_000 });
    during.abort();
    await expect(pending).rejects.toBe(during.signal.reason);
    expect(await paths()).toEqual([backendPath(word)]);
  });
});

describe('the time limit', () => {
  it('covers both requests together and fails with its own text', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const seen: string[] = [];
    const never = (signal: AbortSignal) =>
      new Promise<Response>((_, reject) => signal.addEventListener('abort', () => reject(signal.reason)));
    vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) => {
      seen.push(String(input));
      const signal = init!.signal!;
      if (seen.length === 1) {
        // The back end answers after 20 s with a failure; the public service never answers.
        return new Promise<Response>((resolve, reject) => {
          setTimeout(() => resolve(new Response('{}', { status: 500 })), 20_000);
          signal.addEventListener('abort', () => reject(signal.reason));
        });
      }
      return never(signal);
    });
    const caller = new AbortController();
    const pending = lookupWordInfo(freshWord(), caller.signal);
    const outcome = pending.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(seen).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(LOOKUP_LIMIT_MS - 20_000 - 1);
    expect(await Promise.race([outcome, Promise.resolve('still waiting')])).toBe('still waiting');
    await vi.advanceTimersByTimeAsync(1);
    const error = (await outcome) as Error;
    expect(error.message).toBe(LOOKUP_TEXTS.timedOut);
    expect(error).not.toBe(caller.signal.reason);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('building the answer', () => {
  const noun = { partOfSpeech: 'noun', definitions: [{ definition: 'A thing.' }] };
  it.each<{ name: string; entry: Record<string, unknown>; expected: Record<string, unknown> }>([
    {
      name: 'a verb sense without example gets the verb sentence with the word in lower case',
      entry: { meanings: [{ partOfSpeech: 'verb', definitions: [{ definition: 'To do.' }] }] },
      expected: {
        examples: ['They observed how the subject would run under these specific conditions.'],
        meanings: [expect.objectContaining({ example: 'They observed how the subject would run under these specific conditions.' })],
      },
    },
    {
      name: 'an adverb sense gets the verb sentence too; an adjective its own; a noun the capitalised one',
      entry: {
        meanings: [
          { partOfSpeech: 'Adverb', definition: 'Quickly.' },
          { partOfSpeech: 'adjective', definition: 'Fast.' },
          { partOfSpeech: 'noun', definition: 'A race.' },
        ],
      },
      expected: {
        examples: [
          'They observed how the subject would run under these specific conditions.',
          'The speaker gave a particularly run presentation during the symposium.',
          'Run serves as a quintessential element in this context.',
        ],
      },
    },
    {
      name: 'a sense takes the example at its position, duplicates and empty ones go',
      entry: {
        examples: ['Given.', '', 'Given.'],
        meanings: [{ partOfSpeech: 'noun', definitions: [{ definition: 'A.' }, { definition: 'B.', example: 'Own.' }] }],
      },
      expected: { examples: ['Given.', 'Own.'], meanings: [expect.objectContaining({ example: 'Given.' }), expect.objectContaining({ example: 'Own.' })] },
    },
    {
      name: 'a noun and a verb sense make a homonym naming both',
      entry: { meanings: [noun, { partOfSpeech: 'Verb', definitions: [{ definition: 'To act.' }] }] },
      expected: {
        isHomonym: true,
        homonymExplanation:
          '"run" is a word with distinct meanings and grammatical roles (noun & verb). See the separate definitions below for each context.',
      },
    },
    {
      name: 'two noun senses are no homonym',
      entry: { meanings: [noun, noun] },
      expected: { isHomonym: false, homonymExplanation: '' },
    },
    {
      name: 'no definition anywhere',
      entry: { meanings: [{ definitions: [{ example: 'Ex.' }] }] },
      expected: {
        word: 'run',
        definition: 'No definition returned.',
        partOfSpeech: 'term',
        examples: ['Ex.'],
        meanings: [],
        etymology: 'Etymological original root-tracing for "run" reflects standard linguistic evolution.',
      },
    },
    {
      name: 'nothing at all',
      entry: {},
      expected: { examples: ['Run plays an integral role in clarifying this concept.'], phonetics: '', synonyms: [] },
    },
    {
      name: 'phonetics from the first list element with a text; synonyms of every level, distinct',
      entry: {
        phonetics: [{ audio: 'x' }, { text: '' }, { text: '/rʌn/' }],
        synonyms: ['dash'],
        meanings: [{ partOfSpeech: 'noun', synonyms: ['sprint', 'dash'], antonyms: ['walk'], definitions: [{ definition: 'A.', synonyms: ['jog'] }] }],
      },
      expected: { phonetics: '/rʌn/', synonyms: ['dash', 'jog', 'sprint'], antonyms: ['walk'], partOfSpeech: 'noun' },
    },
    {
      name: "the back end's own keys are kept",
      entry: {
        word: 'Run',
        phonetic: '/r/',
        partOfSpeech: 'verb',
        definition: 'Main.',
        etymology: 'Old English.',
        isHomonym: true,
        homonymExplanation: 'Two.',
        meanings: [{ partOfSpeech: 'noun', senseLabel: 'sport', definitions: [{ definition: 'A race.', example: 'A run.' }] }],
      },
      expected: {
        word: 'Run',
        phonetics: '/r/',
        partOfSpeech: 'verb',
        definition: 'Main.',
        etymology: 'Old English.',
        isHomonym: true,
        homonymExplanation: 'Two.',
        meanings: [{ partOfSpeech: 'noun', senseLabel: 'sport', definition: 'A race.', example: 'A run.', synonyms: [], antonyms: [] }],
      },
    },
  ])('$name', ({ entry, expected }) => {
    expect(buildWordInfo(entry, 'run')).toMatchObject(expected);
  });
});
