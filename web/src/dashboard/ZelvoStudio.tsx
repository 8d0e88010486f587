import { useVirtualizer } from '@tanstack/react-virtual';
import {
  BookOpen,
  Check,
  Copy,
  FileText,
  RotateCcw,
  Search,
  Shuffle,
  Star,
  Trash2,
  Volume2,
} from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { WordInfo } from '../foundation/ai/aiService';
import { useWindowEvent } from '../foundation/storage';
import { SectionHeader } from '../foundation/ui/SectionHeader';
import { useDictionaryContext } from '../foundation/vocabulary/DictionaryProvider';
import { findSavedWord, type SavedWord } from '../foundation/vocabulary/vocabulary';
import { capitalise, copyText, DeckButtons, fieldsOf, infoToast, NotesEditor, SelectButton, speakWord, useWordLookups } from '../dictionary';
import {
  copiedText,
  deckOf,
  logCards,
  masteryProgress,
  partOfSpeechChips,
  shuffled,
  wordNoteHtml,
  type DeckFilter,
  type LogSort,
} from './zelvoModel';

// The dashboard's vocabulary studio: the saved words as a searchable log, a flashcard deck and a
// look-up form. It keeps nothing of its own; every change goes through the vocabulary store.

export interface ZelvoStudioProps {
  /** Adds a desktop note with this HTML; without it there is no export. */
  onCreateNote?: (html: string) => void;
}

type Tab = 'log' | 'flashcards' | 'lookup';

const SUGGESTIONS = ['serendipity', 'ephemeral', 'polymath', 'quintessential', 'ubiquitous'];
const speak = (word: string) => speakWord(word, { rate: 0.9, lang: 'en-US' });

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable);

export function ZelvoStudio({ onCreateNote }: ZelvoStudioProps) {
  const store = useDictionaryContext();
  const { savedWords, toggleMastered } = store;
  const [tab, setTab] = useState<Tab>('log');

  // Look-up tab.
  const [lookupText, setLookupText] = useState('');
  const lookups = useWordLookups('Could not fetch definition for this word. Please check your spelling.', true);
  const lookUp = lookups.lookUp;
  const lookUpWord = useCallback(
    (word: string) => {
      setLookupText(word);
      setTab('lookup');
      void lookUp(word);
    },
    [lookUp],
  );
  useWindowEvent('pivra-open-dictionary', (detail) => {
    const word = detail?.word ?? '';
    if (word.trim() !== '') lookUpWord(word.trim());
  });

  // Flashcards.
  const [deckFilter, setDeckFilter] = useState<DeckFilter>('all');
  const [deck, setDeck] = useState<SavedWord[]>([]);
  const [cardIndex, setCardIndex] = useState(0);
  const [back, setBack] = useState(false);
  const masteredKey = savedWords.filter((word) => word.mastered).map((word) => word.id).join(',');
  useEffect(() => {
    setDeck(deckOf(savedWords, deckFilter));
    setCardIndex(0);
    setBack(false);
    // The deck follows the words, the set of mastered words and the filter.
  }, [savedWords, masteredKey, deckFilter]);
  const card = deck[Math.min(cardIndex, deck.length - 1)];
  const move = useCallback(
    (step: number) => {
      if (deck.length === 0) return;
      setCardIndex((index) => (index + step + deck.length) % deck.length);
      setBack(false);
    },
    [deck.length],
  );

  useEffect(() => {
    if (tab !== 'flashcards') return;
    const onKey = (event: KeyboardEvent) => {
      if (isTextField(event.target)) return;
      if (event.key === ' ' || event.code === 'Space') setBack((face) => !face);
      else if (event.key === 'ArrowRight') move(1);
      else if (event.key === 'ArrowLeft') move(-1);
      else if (event.key === 'm' || event.key === 'M') {
        if (card) toggleMastered(card.id);
      } else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tab, move, card, toggleMastered]);

  const progress = masteryProgress(savedWords);

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="zelvo-studio">
      <SectionHeader
        title="Zelvo & Vocabulary Studio"
        description="Explore words, manage your saved vocabulary log, and master terms with interactive study flashcards."
        tooltip="Zelvo automatically synchronizes definitions and etymology across your system lookups and study decks."
        icon={BookOpen}
      />
      <div role="tablist" className="mb-4 flex gap-2 text-sm">
        <StudioTab active={tab === 'log'} onClick={() => setTab('log')}>
          Vocabulary Log <span className="ml-1 rounded bg-black/5 dark:bg-white/10 px-1">{savedWords.length}</span>
        </StudioTab>
        <StudioTab active={tab === 'flashcards'} onClick={() => setTab('flashcards')}>
          Study Flashcards
          {progress.mastered > 0 && (
            <span className="ml-1 rounded bg-black/5 dark:bg-white/10 px-1">
              {progress.mastered}/{progress.total}
            </span>
          )}
        </StudioTab>
        <StudioTab active={tab === 'lookup'} onClick={() => setTab('lookup')}>
          Lookup &amp; Define
        </StudioTab>
      </div>

      {tab === 'log' && <VocabularyLog onCreateNote={onCreateNote} onLookUp={lookUpWord} onOpenLookup={() => setTab('lookup')} />}

      {tab === 'flashcards' && (
        <div className="flex flex-col gap-3 text-sm">
          {savedWords.length === 0 ? (
            <EmptyState
              title="No Cards in Your Study Deck"
              text="Save words from the Lookup tab or with the Zelvo shortcut to build your flashcard collection."
              action="Search Words to Study"
              onAction={() => setTab('lookup')}
            />
          ) : (
            <>
              <div className="flex flex-wrap items-center gap-2">
                {(
                  [
                    ['all', `All (${progress.total})`],
                    ['unmastered', `To Learn (${progress.total - progress.mastered})`],
                    ['mastered', `Mastered (${progress.mastered})`],
                  ] as const
                ).map(([value, label]) => (
                  <FilterChip key={value} active={deckFilter === value} onClick={() => setDeckFilter(value)}>
                    {label}
                  </FilterChip>
                ))}
                <button
                  type="button"
                  title="Shuffle Deck"
                  onClick={() => {
                    setDeck((current) => shuffled(current));
                    setCardIndex(0);
                    setBack(false);
                  }}
                >
                  <Shuffle size={14} />
                </button>
                <button
                  type="button"
                  title="Reset to First Card"
                  onClick={() => {
                    setCardIndex(0);
                    setBack(false);
                  }}
                >
                  <RotateCcw size={14} />
                </button>
              </div>
              <div>
                <div className="flex justify-between">
                  <span>Mastery Progress</span>
                  <span data-testid="mastery">
                    {progress.mastered} of {progress.total} ({progress.share}%)
                  </span>
                </div>
                <div className="h-1.5 rounded bg-black/5 dark:bg-white/10">
                  <div className="h-1.5 rounded bg-pv-accent" style={{ width: `${progress.share}%` }} />
                </div>
              </div>
              {deck.length === 0 || !card ? (
                <EmptyState
                  title="All Deck Cards Mastered!"
                  text={'You have mastered every card in this view. Switch to "All" or add new vocabulary words to continue studying.'}
                  action="Review All Words"
                  onAction={() => setDeckFilter('all')}
                />
              ) : (
                <>
                  <div
                    role="button"
                    tabIndex={0}
                    data-testid="studio-card"
                    onClick={() => setBack((face) => !face)}
                    className="min-h-48 cursor-pointer rounded-xl border border-pv-border p-5"
                  >
                    <div className="flex justify-between text-xs text-pv-muted">
                      <span data-testid="card-number">
                        Card {Math.min(cardIndex, deck.length - 1) + 1} of {deck.length}
                      </span>
                      <span>{card.partOfSpeech}</span>
                      {card.mastered && <span className="rounded bg-green-500/15 px-1 text-green-600">Mastered</span>}
                    </div>
                    {!back ? (
                      <div className="mt-4 flex flex-col items-center gap-2">
                        <span className="text-3xl font-bold" data-testid="card-word">
                          {capitalise(card.word)}
                        </span>
                        {card.phonetics && <span className="text-pv-muted">{card.phonetics}</span>}
                        <button
                          type="button"
                          onClick={(event) => {
                            event.stopPropagation();
                            speak(card.word);
                          }}
                          className="flex items-center gap-1"
                        >
                          <Volume2 size={14} aria-hidden="true" />
                          Listen
                        </button>
                      </div>
                    ) : (
                      <div className="mt-3 flex flex-col gap-2" data-testid="card-back">
                        <h4 className="font-semibold">Definition</h4>
                        <p>{card.definition || 'No definition available.'}</p>
                        {card.isHomonym && card.homonymExplanation && (
                          <>
                            <h4 className="font-semibold">💡 Multiple Meanings / Homonym</h4>
                            <p>{card.homonymExplanation}</p>
                          </>
                        )}
                        {card.etymology && (
                          <>
                            <h4 className="font-semibold">🏛️ Etymology &amp; Origin</h4>
                            <p>{card.etymology}</p>
                          </>
                        )}
                        {card.examples?.[0] && (
                          <>
                            <h4 className="font-semibold">Usage Example</h4>
                            <p>{card.examples[0]}</p>
                          </>
                        )}
                        {card.notes && (
                          <>
                            <h4 className="font-semibold">📝 My Study Anchor:</h4>
                            <p className="whitespace-pre-wrap">{card.notes}</p>
                          </>
                        )}
                      </div>
                    )}
                    <p className="mt-4 text-center text-xs text-pv-muted">
                      Click card or press <kbd className="rounded border px-1">Space</kbd> to{' '}
                      {back ? 'show term' : 'reveal definition'}
                    </p>
                  </div>
                  <DeckButtons
                    onMove={move}
                    onMark={() => toggleMastered(card.id)}
                    mastered={Boolean(card.mastered)}
                    markLabel="Mark as Mastered (M)"
                  />
                </>
              )}
            </>
          )}
        </div>
      )}

      {tab === 'lookup' && (
        <LookupTab
          text={lookupText}
          setText={setLookupText}
          lookups={lookups}
          onLookUp={(word) => {
            setLookupText(word);
            void lookUp(word);
          }}
        />
      )}
    </div>
  );
}

function StudioTab(props: { active: boolean; onClick: () => void; children: ReactNode }) {
  return <SelectButton tab shape="rounded-lg px-3 py-1.5" {...props} />;
}

function EmptyState({ title, text, action, onAction }: { title: string; text: string; action?: string; onAction?: () => void }) {
  return (
    <div className="flex flex-col items-center gap-2 py-10 text-center">
      <h3 className="text-lg font-semibold">{title}</h3>
      <p className="max-w-md text-pv-muted">{text}</p>
      {action && (
        <button type="button" onClick={onAction} className="rounded-lg bg-pv-accent px-3 py-1.5 text-pv-on-accent">
          {action}
        </button>
      )}
    </div>
  );
}

function VocabularyLog({
  onCreateNote,
  onLookUp,
  onOpenLookup,
}: {
  onCreateNote?: (html: string) => void;
  onLookUp: (word: string) => void;
  onOpenLookup: () => void;
}) {
  const { savedWords } = useDictionaryContext();
  const [search, setSearch] = useState('');
  const [partOfSpeech, setPartOfSpeech] = useState('all');
  const [sort, setSort] = useState<LogSort>('newest');
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const cards = useMemo(() => logCards(savedWords, search, partOfSpeech, sort), [savedWords, search, partOfSpeech, sort]);
  const chips = useMemo(() => partOfSpeechChips(savedWords), [savedWords]);
  const scroller = useRef<HTMLDivElement | null>(null);
  // Only the cards in view are in the page: a log of thousands of words stays quick.
  const virtualizer = useVirtualizer({
    count: cards.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => 220,
    overscan: 4,
    getItemKey: (index) => cards[index].id,
    initialRect: { width: 800, height: 900 },
  });

  if (savedWords.length === 0) {
    return (
      <EmptyState
        title="No Saved Vocabulary Words Yet"
        text="Highlight any term on your screen or use the Lookup tab to explore and star definitions into your permanent study deck."
        action="Look Up a Word Now"
        onAction={onOpenLookup}
      />
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 text-sm">
      <div className="flex flex-wrap items-center gap-2">
        <label className="flex min-w-64 flex-1 items-center gap-2 rounded-lg border border-pv-border px-2">
          <Search size={14} aria-hidden="true" />
          <input
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search saved vocabulary, definitions, or etymology..."
            className="min-w-0 flex-1 bg-transparent py-1.5"
          />
        </label>
        <select
          aria-label="Sort"
          value={sort}
          onChange={(event) => setSort(event.target.value as LogSort)}
          className="rounded-lg border border-pv-border bg-transparent px-2 py-1.5"
        >
          <option value="newest">Newest First</option>
          <option value="oldest">Oldest First</option>
          <option value="alpha">Alphabetical (A-Z)</option>
        </select>
      </div>
      <div className="flex flex-wrap gap-1">
        <FilterChip active={partOfSpeech === 'all'} onClick={() => setPartOfSpeech('all')}>
          All ({savedWords.length})
        </FilterChip>
        {chips.map((chip) => (
          <FilterChip key={chip.value} active={partOfSpeech === chip.value} onClick={() => setPartOfSpeech(chip.value)}>
            {capitalise(chip.value)} ({chip.count})
          </FilterChip>
        ))}
      </div>
      {cards.length === 0 ? (
        <EmptyState
          title="No Matching Words Found"
          text="Try clearing your search query or switching the part of speech filter."
        />
      ) : (
        <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto" style={{ maxHeight: '70vh' }} data-testid="vocabulary-log">
          <div style={{ height: virtualizer.getTotalSize(), position: 'relative' }}>
            {virtualizer.getVirtualItems().map((item) => {
              const word = cards[item.index];
              return (
                <div
                  key={item.key}
                  data-index={item.index}
                  ref={virtualizer.measureElement}
                  style={{ position: 'absolute', top: 0, left: 0, width: '100%', transform: `translateY(${item.start}px)` }}
                  className="pb-3"
                >
                  <LogCard
                    word={word}
                    editing={editing?.id === word.id ? editing.text : null}
                    onEdit={(text) => setEditing(text === null ? null : { id: word.id, text })}
                    onCreateNote={onCreateNote}
                    onLookUp={onLookUp}
                  />
                </div>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}

function FilterChip(props: { active: boolean; onClick: () => void; children: ReactNode }) {
  return <SelectButton shape="rounded-full border px-2 py-0.5" {...props} />;
}

function LogCard({
  word,
  editing,
  onEdit,
  onCreateNote,
  onLookUp,
}: {
  word: SavedWord;
  editing: string | null;
  onEdit: (text: string | null) => void;
  onCreateNote?: (html: string) => void;
  onLookUp: (word: string) => void;
}) {
  const { removeWord, updateWordNotes, toggleMastered } = useDictionaryContext();
  const senses = word.meanings ?? [];
  return (
    <article className="flex flex-col gap-2 rounded-xl border border-pv-border p-4" data-testid="log-card">
      <div className="flex items-center gap-2">
        <h3 className="text-lg font-bold">{capitalise(word.word)}</h3>
        <button type="button" title="Listen to pronunciation" onClick={() => speak(word.word)}>
          <Volume2 size={14} />
        </button>
        {word.partOfSpeech && <span className="text-pv-muted">{word.partOfSpeech}</span>}
        {word.mastered && <span className="rounded bg-green-500/15 px-1 text-green-600">Mastered</span>}
        {word.phonetics && <span className="text-pv-muted">{word.phonetics}</span>}
        <div className="ml-auto flex items-center gap-1">
          <button
            type="button"
            title={word.mastered ? 'Mastered (Click to unmark)' : 'Mark as mastered'}
            onClick={() => toggleMastered(word.id)}
            className="flex items-center gap-1"
          >
            {word.mastered ? <Check size={12} aria-hidden="true" /> : <Star size={12} aria-hidden="true" />}
            {word.mastered ? 'Mastered' : 'Mark'}
          </button>
          <button
            type="button"
            title="Copy word and definition"
            onClick={() => {
              copyText(copiedText(word));
              infoToast('Copied to Clipboard', `Copied "${word.word}" and its definition`);
            }}
          >
            <Copy size={12} />
          </button>
          {onCreateNote && (
            <button
              type="button"
              title="Export as Desktop Note"
              onClick={() => {
                onCreateNote(wordNoteHtml(word));
                infoToast('Note Created', `Exported "${word.word}" as a formatted desktop note`);
              }}
            >
              <FileText size={12} />
            </button>
          )}
          <button type="button" title="Remove word from vocabulary" onClick={() => removeWord(word.id)}>
            <Trash2 size={12} />
          </button>
        </div>
      </div>
      {word.isHomonym && word.homonymExplanation && (
        <div className="rounded-lg bg-amber-500/10 p-2">
          <h4 className="font-semibold">Multiple Meanings / Homonym</h4>
          <p>{word.homonymExplanation}</p>
        </div>
      )}
      <p>{word.definition || 'No definition recorded.'}</p>
      {senses.length > 1 && (
        <div>
          <h4 className="font-semibold">Distinct Senses ({senses.length})</h4>
          {senses.slice(0, 2).map((sense, index) => (
            <p key={index}>
              {sense.senseLabel && <span className="font-semibold">{sense.senseLabel} </span>}
              <span className="text-pv-muted">({sense.partOfSpeech}):</span> {sense.definition}
              {sense.example && <em> &quot;{sense.example}&quot;</em>}
            </p>
          ))}
        </div>
      )}
      {word.examples?.[0] && (
        <div>
          <h4 className="font-semibold">Usage Example</h4>
          <p>{word.examples[0]}</p>
        </div>
      )}
      {word.etymology && (
        <div>
          <h4 className="font-semibold">🏛️ Etymology</h4>
          <p className="line-clamp-2">{word.etymology}</p>
        </div>
      )}
      {(word.synonyms ?? []).length > 0 && (
        <div className="flex flex-wrap gap-1">
          {(word.synonyms ?? []).slice(0, 4).map((synonym) => (
            <button key={synonym} type="button" className="rounded-full border px-2" onClick={() => onLookUp(synonym)}>
              {synonym}
            </button>
          ))}
        </div>
      )}
      {editing !== null ? (
        <NotesEditor
          value={editing}
          onChange={onEdit}
          placeholder="Write a mnemonic or memory anchor..."
          saveLabel="Save Note"
          onCancel={() => onEdit(null)}
          onSave={() => {
            updateWordNotes(word.id, editing);
            onEdit(null);
          }}
        />
      ) : (
        <button type="button" className="text-left text-pv-muted" onClick={() => onEdit(word.notes ?? '')}>
          {word.notes || '+ Add study note or mnemonic...'}
        </button>
      )}
    </article>
  );
}

function LookupTab({
  text,
  setText,
  lookups,
  onLookUp,
}: {
  text: string;
  setText: (text: string) => void;
  lookups: ReturnType<typeof useWordLookups>;
  onLookUp: (word: string) => void;
}) {
  const { savedWords, saveWord, removeWord, isWordSaved } = useDictionaryContext();
  const { result, loading, error } = lookups;
  const saved = result !== null && isWordSaved(result.word);
  const toggleSaved = (info: WordInfo) => {
    if (saved) {
      const existing = findSavedWord(savedWords, info.word);
      if (existing) removeWord(existing.id);
      return;
    }
    saveWord(fieldsOf(info));
    infoToast('Word Saved', `Saved "${info.word}" to your Vocabulary Studio!`);
  };
  const senses = result?.meanings ?? [];
  return (
    <div className="flex flex-col gap-3 text-sm">
      <h3 className="text-lg font-semibold">Instant Zelvo Search &amp; Etymology</h3>
      <p className="text-pv-muted">
        Research words, complex terminology, proper nouns, and idioms with real-time phonetics, historical etymology,
        and example sentences.
      </p>
      <form
        className="flex gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          onLookUp(text);
        }}
      >
        <input
          value={text}
          onChange={(event) => setText(event.target.value)}
          placeholder="Enter any word (e.g. serendipity, ephemeral, recursion)..."
          className="min-w-0 flex-1 rounded-lg border border-pv-border bg-transparent px-3 py-2"
        />
        <button type="submit" disabled={loading || text.trim() === ''} className="rounded-lg bg-pv-accent px-3 py-2 text-pv-on-accent">
          {loading ? 'Searching...' : 'Look Up'}
        </button>
      </form>
      <div className="flex flex-wrap items-center gap-1">
        <span className="text-pv-muted">Suggestions:</span>
        {SUGGESTIONS.map((word) => (
          <button key={word} type="button" className="rounded-full border px-2" onClick={() => onLookUp(word)}>
            {word}
          </button>
        ))}
      </div>
      {error && (
        <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-red-600">
          {error}
        </div>
      )}
      {result && (
        <article className="flex flex-col gap-3 rounded-xl border border-pv-border p-4" data-testid="studio-result">
          <div className="flex items-center gap-2">
            <h3 className="text-2xl font-bold">{capitalise(result.word)}</h3>
            <button type="button" onClick={() => speak(result.word)} className="flex items-center gap-1">
              <Volume2 size={14} aria-hidden="true" />
              Pronounce
            </button>
            <span className="text-pv-muted">{result.phonetics}</span>
            <span className="text-pv-muted">{result.partOfSpeech}</span>
            <button type="button" className="ml-auto rounded-lg border px-2 py-1" onClick={() => toggleSaved(result)}>
              {saved ? 'Saved to Vocabulary' : 'Save Word'}
            </button>
          </div>
          {result.isHomonym && (
            <div className="rounded-lg bg-amber-500/10 p-2">
              <h4 className="font-semibold">Multiple Meanings &amp; Homonym Alert</h4>
              <p>
                {result.homonymExplanation ||
                  `"${result.word}" has multiple distinct meanings or grammatical roles depending on context.`}
              </p>
            </div>
          )}
          <div>
            <h4 className="font-semibold">Primary Definition</h4>
            <p>{result.definition || 'No definition found.'}</p>
          </div>
          {senses.length > 1 && (
            <div>
              <h4 className="font-semibold">Distinct Senses &amp; Contexts ({senses.length})</h4>
              {senses.map((sense, index) => (
                <p key={index}>
                  <span className="font-semibold">{sense.senseLabel || `Sense ${index + 1}`}</span>{' '}
                  <span className="text-pv-muted">{sense.partOfSpeech}</span> {sense.definition}{' '}
                  {sense.example && <em>&quot;{sense.example}&quot;</em>}
                </p>
              ))}
            </div>
          )}
          <div>
            <h4 className="font-semibold">Etymology &amp; Historical Root</h4>
            <p>{result.etymology}</p>
          </div>
          <div>
            <h4 className="font-semibold">Usage Examples</h4>
            <ul className="list-disc pl-5">
              {result.examples.map((example, index) => (
                <li key={index}>{example}</li>
              ))}
            </ul>
          </div>
          {result.synonyms.length > 0 && (
            <div>
              <h4 className="font-semibold">Synonyms &amp; Related Terms</h4>
              <div className="flex flex-wrap gap-1">
                {result.synonyms.map((synonym) => (
                  <button key={synonym} type="button" className="rounded-full border px-2" onClick={() => onLookUp(synonym)}>
                    {synonym}
                  </button>
                ))}
              </div>
            </div>
          )}
        </article>
      )}
    </div>
  );
}
