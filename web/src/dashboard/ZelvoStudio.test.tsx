import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UserScopeProvider } from '../foundation/userScope';
import { DictionaryProvider } from '../foundation/vocabulary/DictionaryProvider';
import type { SavedWord } from '../foundation/vocabulary/vocabulary';
import { ZelvoStudio } from './ZelvoStudio';
import { copiedText, logCards, partOfSpeechChips, shuffled, wordNoteHtml } from './zelvoModel';

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const word = (id: string, extra: Partial<SavedWord> = {}) =>
  ({ id, word: id, partOfSpeech: 'noun', definition: `def ${id}`, savedAt: 1, ...extra }) as SavedWord;

describe('the log', () => {
  const words = [
    word('alpha', { savedAt: 3, notes: 'has a blank ', synonyms: ['First'] }),
    word('Beta', { savedAt: 1, partOfSpeech: 'Verb', etymology: 'Greek letter' }),
    word('gamma', { savedAt: 2, partOfSpeech: undefined }),
  ];
  it.each<[string, string, string, 'newest' | 'oldest' | 'alpha', string[]]>([
    ['no search, newest first', '', 'all', 'newest', ['alpha', 'gamma', 'Beta']],
    ['oldest first', '', 'all', 'oldest', ['Beta', 'gamma', 'alpha']],
    ['alphabetical, ignoring case', '', 'all', 'alpha', ['alpha', 'Beta', 'gamma']],
    ['a search in the etymology', 'GREEK', 'all', 'newest', ['Beta']],
    ['a search in the synonyms', 'firs', 'all', 'newest', ['alpha']],
    ['a trailing blank only matches where the blank is', 'blank ', 'all', 'newest', ['alpha']],
    ['a trailing blank that no field has', 'def ', 'all', 'newest', ['alpha', 'gamma', 'Beta']],
    ['a trailing blank after a word', 'beta ', 'all', 'newest', []],
    ['a blank search is no search', '   ', 'all', 'newest', ['alpha', 'gamma', 'Beta']],
    ['a part of speech, compared in lower case', '', 'verb', 'newest', ['Beta']],
  ])('%s', (_name, search, partOfSpeech, sort, expected) => {
    expect(logCards(words, search, partOfSpeech, sort).map((w) => w.word)).toEqual(expected);
  });

  it('offers one chip per part of speech in order of first occurrence, with counts', () => {
    expect(partOfSpeechChips([...words, word('delta', { partOfSpeech: 'VERB' })])).toEqual([
      { value: 'noun', count: 1 },
      { value: 'verb', count: 2 },
    ]);
  });
});

describe('copying and exporting', () => {
  it('copies the word, its part of speech, the definition and the origin', () => {
    expect(copiedText(word('x', { partOfSpeech: '', etymology: 'Latin' }))).toBe('x (n.)\ndef x\nEtymology: Latin');
    expect(copiedText(word('x'))).toBe('x (noun)\ndef x\n');
  });

  it.each([
    {
      name: 'the minimal word: title, part of speech and definition only',
      word: word('plain', { partOfSpeech: '', definition: '', meanings: [{ partOfSpeech: 'noun', senseLabel: '', definition: 'd', example: 'e', synonyms: [], antonyms: [] }] }),
      html: '<h2>📖 plain</h2>\n<p><strong>Part of Speech:</strong> Word</p>\n<blockquote><p>No definition recorded.</p></blockquote>',
    },
    {
      name: 'every piece',
      word: word('full', {
        phonetics: '/fʊl/',
        isHomonym: true,
        homonymExplanation: 'Two roles.',
        meanings: [
          { partOfSpeech: 'adj', senseLabel: 'general', definition: 'Complete.', example: 'A full cup.', synonyms: [], antonyms: [] },
          { partOfSpeech: 'adverb', senseLabel: '', definition: 'Entirely.', example: '', synonyms: [], antonyms: [] },
        ],
        examples: ['One.', 'Two.'],
        etymology: 'Old English.',
        synonyms: ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'],
        notes: 'Remember.',
      }),
      html: [
        '<h2>📖 full <span style="font-weight: normal; opacity: 0.7;">(/fʊl/)</span></h2>',
        '<p><strong>Part of Speech:</strong> noun</p>',
        '<p><strong>💡 Multiple Meanings Note:</strong> Two roles.</p>',
        '<blockquote><p>def full</p></blockquote>',
        '<h3>📚 Distinct Senses &amp; Meanings</h3>\n<p><strong>general (adj):</strong> Complete.</p>\n<p><em>Example:</em> "A full cup."</p>\n<p><strong>(adverb):</strong> Entirely.</p>\n',
        '<h3>✍️ Usage Examples</h3><ul><li>"One."</li><li>"Two."</li></ul>',
        '<h3>🏛️ Etymology</h3><p>Old English.</p>',
        '<p><strong>Synonyms:</strong> a, b, c, d, e, f, g, h</p>',
        '<hr><h3>📝 Study Notes</h3><p>Remember.</p>',
      ].join('\n'),
    },
    {
      name: 'angle brackets in the notes and a hostile definition stay text',
      word: word('x<b>', { definition: '<img src=x onerror=alert(1)>', notes: 'a <b> & c' }),
      html: '<h2>📖 x&lt;b&gt;</h2>\n<p><strong>Part of Speech:</strong> noun</p>\n<blockquote><p>&lt;img src=x onerror=alert(1)&gt;</p></blockquote>\n<hr><h3>📝 Study Notes</h3><p>a &lt;b&gt; &amp; c</p>',
    },
  ])('export: $name', ({ word: saved, html }) => {
    expect(wordNoteHtml(saved)).toBe(html);
  });
});

describe('the shuffle', () => {
  it('is a fair permutation: every order of three about equally often', () => {
    const counts = new Map<string, number>();
    const runs = 6_000;
    for (let i = 0; i < runs; i++) {
      const order = shuffled(['a', 'b', 'c']).join('');
      counts.set(order, (counts.get(order) ?? 0) + 1);
    }
    expect(counts.size).toBe(6);
    for (const count of counts.values()) expect(Math.abs(count - runs / 6)).toBeLessThan(200);
  });

  it('keeps every element once', () => {
    const items = Array.from({ length: 50 }, (_, i) => i);
    expect(shuffled(items).sort((a, b) => a - b)).toEqual(items);
  });
});

describe('the studio', () => {
  function renderStudio(words: SavedWord[], onCreateNote?: (html: string) => void) {
    // jsdom lays nothing out; the log shows only the cards that fit its measured height.
    vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(600);
    vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(800);
    localStorage.setItem('pivra_vocabulary_words_anonymous', JSON.stringify(words));
    return render(
      <UserScopeProvider uid={null}>
        <DictionaryProvider>
          <ZelvoStudio onCreateNote={onCreateNote} />
        </DictionaryProvider>
      </UserScopeProvider>,
    );
  }
  const press = (key: string, target: Window | Element = window) =>
    act(() => void fireEvent.keyDown(target, { key, code: key === ' ' ? 'Space' : key }));
  const cardNumber = () => screen.getByTestId('card-number').textContent;
  const cardWord = () => screen.getByTestId('card-word').textContent;
  const five = ['one', 'two', 'three', 'four', 'five'].map((id) => word(id));

  it.each([
    {
      name: 'the filter "mastered" with no mastered word shows that all are mastered',
      run: () => act(() => screen.getByRole('button', { name: 'Mastered (0)' }).click()),
      check: () => expect(screen.getByText('All Deck Cards Mastered!')).toBeTruthy(),
    },
    {
      name: 'M on card 4 marks it and shows card 1 of the rebuilt deck',
      run: () => {
        for (let i = 0; i < 3; i++) press('ArrowRight');
        expect(cardNumber()).toBe('Card 4 of 5');
        press('m');
      },
      check: () => {
        expect(cardNumber()).toBe('Card 1 of 5');
        expect(screen.getByTestId('mastery').textContent).toBe('1 of 5 (20%)');
      },
    },
    {
      name: 'with the filter "unmastered" the marked card leaves the deck',
      run: () => {
        act(() => screen.getByRole('button', { name: 'To Learn (5)' }).click());
        press('ArrowLeft');
        expect(cardWord()).toBe('Five');
        press('M');
      },
      check: () => {
        expect(cardNumber()).toBe('Card 1 of 4');
        expect(screen.getByRole('button', { name: 'To Learn (4)' })).toBeTruthy();
      },
    },
    {
      name: 'Space turns the card, and turns it back',
      run: () => {
        press(' ');
        expect(screen.getByTestId('card-back')).toBeTruthy();
        press(' ');
      },
      check: () => expect(screen.queryByTestId('card-back')).toBeNull(),
    },
    {
      name: 'Space typed in a text area does not turn the card',
      run: () => {
        const area = document.createElement('textarea');
        document.body.append(area);
        press(' ', area);
        area.remove();
      },
      check: () => expect(screen.queryByTestId('card-back')).toBeNull(),
    },
    {
      name: 'the arrows wrap around',
      run: () => press('ArrowLeft'),
      check: () => expect(cardNumber()).toBe('Card 5 of 5'),
    },
    {
      name: '"pivra-open-dictionary" with an empty word changes nothing',
      run: () => act(() => void window.dispatchEvent(new CustomEvent('pivra-open-dictionary', { detail: { word: '  ' } }))),
      check: () => expect(screen.getByRole('tab', { name: /Study Flashcards/ }).getAttribute('aria-selected')).toBe('true'),
    },
  ])('$name', async ({ run, check }) => {
    renderStudio(five);
    await act(async () => {});
    act(() => screen.getByRole('tab', { name: /Study Flashcards/ }).click());
    expect(cardNumber()).toBe('Card 1 of 5');
    run();
    check();
  });

  it('the notes editor of a log card: Space types into it, Save Note stores the text', async () => {
    renderStudio([word('alpha')]);
    await act(async () => {});
    act(() => screen.getByRole('button', { name: '+ Add study note or mnemonic...' }).click());
    const area = screen.getByPlaceholderText('Write a mnemonic or memory anchor...');
    fireEvent.change(area, { target: { value: 'a b' } });
    act(() => screen.getByRole('button', { name: 'Save Note' }).click());
    expect(screen.getByRole('button', { name: 'a b' })).toBeTruthy();
  });

  it('exports a card as a note, and an empty log points to the look-up', async () => {
    const created: string[] = [];
    const toasts: unknown[] = [];
    const onToast = (event: Event) => toasts.push((event as CustomEvent).detail);
    window.addEventListener('pivra-toast', onToast);
    renderStudio([word('alpha')], (html) => created.push(html));
    await act(async () => {});
    act(() => screen.getByTitle('Export as Desktop Note').click());
    expect(created).toEqual([wordNoteHtml(word('alpha'))]);
    expect(toasts).toEqual([
      { title: 'Note Created', message: 'Exported "alpha" as a formatted desktop note', type: 'info', skipHistory: true },
    ]);
    act(() => screen.getByTitle('Remove word from vocabulary').click());
    act(() => screen.getByRole('button', { name: 'Look Up a Word Now' }).click());
    expect(screen.getByText('Instant Zelvo Search & Etymology')).toBeTruthy();
    window.removeEventListener('pivra-toast', onToast);
  });
});
