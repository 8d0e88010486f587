import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startBackendStandIn, type BackendStandIn } from '../../stand-ins/backend';
import type { ScriptRule } from '../../stand-ins/script';
import { launchChromium, moduleScript, serveDist } from './harness';

// The floating dictionary in a real page, against the back-end stand-in.

let server: Awaited<ReturnType<typeof serveDist>>;
let backend: BackendStandIn;
let browser: Browser;
let page: Page;
let pageScript: string;

const HOSTILE = '<img src=x onerror="window.__tripped=true">';

beforeAll(async () => {
  backend = await startBackendStandIn();
  // The page's module is built against one session address; each test scripts it afresh.
  const base = backend.sessionBase('dictionary');
  const saved = { api: process.env.VITE_API_BASE, dictionary: process.env.VITE_DICTIONARY_API_BASE };
  process.env.VITE_API_BASE = base;
  process.env.VITE_DICTIONARY_API_BASE = base;
  try {
    [server, browser, pageScript] = await Promise.all([
      serveDist(),
      launchChromium(),
      moduleScript('src/testing/dictionaryPage.tsx', 'PivraDictionary'),
    ]);
  } finally {
    for (const [key, value] of [['VITE_API_BASE', saved.api], ['VITE_DICTIONARY_API_BASE', saved.dictionary]] as const) {
      if (value === undefined) delete process.env[key];
      else process.env[key] = value;
    }
  }
  page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  page.setDefaultTimeout(15_000);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await backend?.close();
});

beforeEach(async () => {
  backend.script('dictionary', []);
  await page.goto(server.url + '/blank-for-dictionary');
  await page.evaluate(() => {
    localStorage.clear();
    document.body.innerHTML = '';
    (window as unknown as { __tripped: boolean }).__tripped = false;
  });
  await page.addScriptTag({ content: pageScript });
  await page.evaluate(() => {
    const w = window as unknown as { PivraDictionary: { mountDictionary(): unknown }; __panel: unknown };
    w.__panel = w.PivraDictionary.mountDictionary();
  });
});

const panel = () => page.locator('#floating-dictionary');
const open = (word = '') =>
  page.evaluate((w) => (window as unknown as { __panel: { open(word: string): void } }).__panel.open(w), word);
const closes = () => page.evaluate(() => (window as unknown as { __panel: { closes: number } }).__panel.closes);
const heading = () => panel().locator('[data-testid="lookup-result"] h3');
const script = (rules: ScriptRule[]) => backend.script('dictionary', rules);
/** Waits for a condition with a slow machine's patience. */
const eventually = <T,>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 20_000, interval: 100 });

describe('looking up and saving', () => {
  it('opens with a word looked up; the star saves and unsaves it, the log follows', async () => {
    await open('serendipity');
    await eventually(() => heading().textContent()).toBe('serendipity');
    await eventually(() => panel().getByText('A stand-in definition of "serendipity".').count()).toBe(1);

    const star = panel().getByRole('button', { name: 'Save to vocabulary' });
    await star.click();
    await panel().getByRole('button', { name: 'Remove from vocabulary' }).waitFor();
    await panel().getByText('My Study Notes (Synced)').waitFor();
    await panel().getByRole('tab', { name: 'Vocabulary Log (1)' }).click();
    await eventually(() => panel().locator('[data-testid="log-entry"]').count()).toBe(1);

    await panel().getByRole('button', { name: 'serendipity' }).click();
    await panel().getByRole('button', { name: 'Remove from vocabulary' }).click();
    await panel().getByRole('button', { name: 'Save to vocabulary' }).waitFor();
    await eventually(() => panel().getByRole('tab', { name: 'Vocabulary Log' }).textContent()).toBe('Vocabulary Log');
  });

  it('of two overlapping look-ups the newer one shows, though the older answers last', async () => {
    await script([{ path: '/dictionary/slowword', reply: { delayMs: 2_000 } }]);
    const slowAnswer = page.waitForResponse((response) => response.url().endsWith('/dictionary/slowword'), { timeout: 30_000 });
    await open('slowword');
    await eventually(async () => (await backend.requests('dictionary')).length).toBeGreaterThan(0);
    // The shortcut again, with another word, while the first look-up is still out.
    await open('quickword');
    await eventually(() => heading().textContent()).toBe('quickword');
    await slowAnswer;
    // Let the page take the late answer in: a look-up of the slow word now comes from the cache.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(await heading().textContent()).toBe('quickword');
    expect(await panel().getByRole('alert').count()).toBe(0);
  });

  it('dictionary texts are shown as text, never as markup', async () => {
    const hostile = {
      word: `trap${HOSTILE}`,
      phonetic: HOSTILE,
      partOfSpeech: HOSTILE,
      definition: HOSTILE,
      etymology: HOSTILE,
      examples: [HOSTILE],
      synonyms: [HOSTILE],
      isHomonym: true,
      homonymExplanation: HOSTILE,
      meanings: [
        { partOfSpeech: 'noun', senseLabel: HOSTILE, definitions: [{ definition: HOSTILE, example: HOSTILE }] },
        { partOfSpeech: 'verb', definitions: [{ definition: 'Second.' }] },
      ],
    };
    await script([{ path: '/dictionary/', reply: { json: [hostile] } }]);
    await open('trap');
    await eventually(() => heading().textContent()).toBe(`trap${HOSTILE}`);
    await panel().getByRole('button', { name: 'Save to vocabulary' }).click();
    await panel().getByRole('tab', { name: /Vocabulary Log/ }).click();
    await panel().getByRole('tab', { name: 'Study Flashcards' }).click();
    await panel().locator('[data-testid="flashcard"]').click();
    expect(await page.locator('#floating-dictionary img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __tripped: boolean }).__tripped)).toBe(false);
  });
});

describe('closing from outside', () => {
  it.each([
    { name: 'a press outside', act: () => page.mouse.click(20, 880), closes: true },
    { name: 'a wheel outside', act: () => page.mouse.wheel(0, 100), closes: true, at: [20, 880] },
    { name: 'a press inside', act: () => panel().getByText('Zelvo — Study Companion').click(), closes: false },
    {
      name: 'a press on the onboarding tutorial',
      act: async () => {
        await page.evaluate(() => {
          const tour = document.createElement('div');
          tour.className = 'onboarding-container';
          tour.innerHTML = '<button id="tour-next" style="position:fixed;left:10px;top:10px">Next</button>';
          document.body.append(tour);
        });
        await page.click('#tour-next');
      },
      closes: false,
    },
  ])('$name closes it: $closes', async ({ act, closes: expected, at }) => {
    await open();
    await panel().waitFor();
    if (at) await page.mouse.move(at[0], at[1]);
    if (expected) {
      // The listeners come 120 ms after the opening; until the panel has them, act again.
      await eventually(async () => {
        if ((await closes()) === 0) await act();
        return closes();
      }).toBe(1);
      await panel().waitFor({ state: 'detached' });
    } else {
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 400)));
      await act();
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
      expect(await closes()).toBe(0);
      expect(await panel().count()).toBe(1);
    }
  });

  it('a press outside right after the opening does not close it', async () => {
    await page.evaluate(() => {
      const w = window as unknown as { __panel: { open(word: string): void } };
      w.__panel.open('');
      setTimeout(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })), 30);
    });
    await panel().waitFor();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 400)));
    expect(await closes()).toBe(0);
  });
});

describe('flashcards', () => {
  async function saveWords(words: string[]) {
    await open();
    const input = panel().getByPlaceholder('Type any word to explore ancestry...');
    for (const word of words) {
      await input.fill(word);
      await input.press('Enter');
      await eventually(() => heading().textContent()).toBe(word);
      await panel().getByRole('button', { name: 'Save to vocabulary' }).click();
      await panel().getByRole('button', { name: 'Remove from vocabulary' }).waitFor();
    }
    await panel().getByRole('tab', { name: 'Study Flashcards' }).click();
  }
  const progress = () => panel().locator('[data-testid="progress"]').textContent();

  it('"Mark as Mastered" on a card before the last moves on after 300 ms; on the last it stays', async () => {
    await saveWords(['alpha', 'beta', 'gamma']);
    await eventually(progress).toBe('Progress: 1 / 3');
    await panel().getByRole('button', { name: 'Mark as Mastered' }).click();
    await panel().getByRole('button', { name: 'Mastered!' }).waitFor();
    await eventually(progress).toBe('Progress: 2 / 3');
    await panel().getByText('33% Mastered').waitFor();

    await panel().getByRole('button', { name: 'Next' }).click();
    await eventually(progress).toBe('Progress: 3 / 3');
    await panel().getByRole('button', { name: 'Mark as Mastered' }).click();
    await panel().getByRole('button', { name: 'Mastered!' }).waitFor();
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 600)));
    expect(await progress()).toBe('Progress: 3 / 3');

    // "Mastered!" clears the flag again.
    await panel().getByRole('button', { name: 'Mastered!' }).click();
    await panel().getByText('33% Mastered').waitFor();
  });

  it('the card stays inside a deck that shrank', async () => {
    await saveWords(['one', 'two']);
    await panel().getByRole('button', { name: 'Previous' }).click();
    await eventually(progress).toBe('Progress: 2 / 2');
    await panel().getByRole('tab', { name: /Vocabulary Log/ }).click();
    await panel().getByTitle('Remove').first().click();
    await panel().getByRole('tab', { name: 'Study Flashcards' }).click();
    await eventually(progress).toBe('Progress: 1 / 1');
  });
});

describe('the vocabulary studio', () => {
  async function openStudio(words: unknown[]) {
    await page.evaluate((list) => {
      localStorage.setItem('pivra_vocabulary_words_anonymous', JSON.stringify(list));
      const w = window as unknown as { PivraDictionary: { mountStudio(): unknown }; __studio: unknown };
      w.__studio = w.PivraDictionary.mountStudio();
    }, words);
    await page.getByTestId('zelvo-studio').waitFor();
  }
  const cards = () => page.getByTestId('log-card').count();

  it('with 10,000 saved words the log holds only the cards in view, and a search narrows it', async () => {
    const words = Array.from({ length: 10_000 }, (_, i) => ({
      id: `w${i}`,
      word: `word${i}`,
      partOfSpeech: i % 2 ? 'noun' : 'verb',
      definition: `Definition number ${i}.`,
      savedAt: i,
    }));
    await openStudio(words);
    await eventually(cards).toBeGreaterThan(0);
    expect(await cards()).toBeLessThan(40);
    await page.getByPlaceholder('Search saved vocabulary, definitions, or etymology...').fill('number 9999.');
    await eventually(cards).toBe(1);
    expect(await page.getByTestId('log-card').locator('h3').textContent()).toBe('Word9999');
  });

  it('dictionary texts from a saved word or a look-up are shown as text; its export escapes them', async () => {
    const hostile = {
      id: 'h1',
      word: `trap${HOSTILE}`,
      phonetics: HOSTILE,
      partOfSpeech: HOSTILE,
      definition: HOSTILE,
      etymology: HOSTILE,
      examples: [HOSTILE],
      synonyms: [HOSTILE],
      notes: HOSTILE,
      isHomonym: true,
      homonymExplanation: HOSTILE,
      meanings: [
        { partOfSpeech: 'noun', senseLabel: HOSTILE, definition: HOSTILE, example: HOSTILE, synonyms: [], antonyms: [] },
        { partOfSpeech: 'verb', senseLabel: '', definition: HOSTILE, example: '', synonyms: [], antonyms: [] },
      ],
      savedAt: 1,
    };
    await script([{ path: '/dictionary/', reply: { json: [{ ...hostile, id: undefined, word: 'lookedup' }] } }]);
    await openStudio([hostile]);
    await eventually(cards).toBe(1);
    await page.getByTitle('Export as Desktop Note').click();
    const notes = await page.evaluate(() => (window as unknown as { __studio: { notes: string[] } }).__studio.notes);
    expect(notes).toHaveLength(1);
    expect(notes[0]).not.toContain('<img');

    await page.getByRole('tab', { name: /Study Flashcards/ }).click();
    await page.keyboard.press('Space');
    await page.getByTestId('card-back').waitFor();
    await page.getByRole('tab', { name: 'Lookup & Define' }).click();
    await page.getByPlaceholder('Enter any word (e.g. serendipity, ephemeral, recursion)...').fill('lookedup');
    await page.getByRole('button', { name: 'Look Up' }).click();
    await page.getByTestId('studio-result').waitFor();
    expect(await page.locator('img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __tripped: boolean }).__tripped)).toBe(false);
  });
});
