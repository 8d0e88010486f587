import {
  BookOpen,
  Copy,
  Edit3,
  GraduationCap,
  Loader2,
  Search,
  Star,
  Trash2,
  Volume2,
  X,
} from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import type { WordInfo } from '../foundation/ai/aiService';
import { useInteraction } from '../foundation/interaction';
import { LAYER } from '../foundation/layers';
import { findSavedWord, type SavedWord } from '../foundation/vocabulary/vocabulary';
import { useDictionaryContext } from '../foundation/vocabulary/DictionaryProvider';
import { DeckButtons } from './DeckButtons';
import { NotesEditor } from './NotesEditor';
import { SelectButton } from './SelectButton';
import { copyText, fieldsOf, infoToast, speakWord, useWordLookups } from './wordActions';

// The floating dictionary over the desktop: look a word up, keep it in the vocabulary log, and
// study the saved words as flashcards. It stays mounted while closed, so it opens as it was left.

export interface FloatingDictionaryProps {
  isOpen: boolean;
  initialWord?: string;
  onClose: () => void;
}

export const PANEL_ID = 'floating-dictionary';
export const PANEL_WIDTH = 480;
const PANEL_MAX_HEIGHT = 580;
const ZONE_MARGIN = 10;
/** A press that came with the opening itself must not close the panel again. */
export const OUTSIDE_CLOSE_DELAY_MS = 120;
export const ADVANCE_AFTER_MASTERED_MS = 300;
const FOCUS_DELAY_MS = 300;

type Tab = 'lookup' | 'log' | 'flashcards';

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

function openingPosition() {
  return {
    x: Math.max(30, (window.innerWidth - PANEL_WIDTH) / 2),
    y: Math.max(30, (window.innerHeight - PANEL_MAX_HEIGHT) / 3),
  };
}

/** Whether an event's target lies outside the panel and outside the onboarding tutorial. */
function isOutside(panel: HTMLElement | null, target: EventTarget | null): boolean {
  if (!(target instanceof Node)) return true;
  if (panel?.contains(target)) return false;
  const element = target instanceof Element ? target : target.parentElement;
  return !element?.closest('.onboarding-container');
}

export function FloatingDictionary({ isOpen, initialWord = '', onClose }: FloatingDictionaryProps) {
  const { savedWords, saveWord, removeWord, isWordSaved, updateWordNotes, toggleMastered } = useDictionaryContext();
  const { registerZone, unregisterZone } = useInteraction();
  const panel = useRef<HTMLDivElement | null>(null);
  const input = useRef<HTMLInputElement | null>(null);
  const [position, setPosition] = useState(openingPosition);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ pointerX: number; pointerY: number; x: number; y: number } | null>(null);

  const [tab, setTab] = useState<Tab>('lookup');
  const [text, setText] = useState('');
  const lookups = useWordLookups('Lookup encountered an API limit. Try again.', false);
  const { result, setResult, loading, error, setError } = lookups;
  const [notesText, setNotesText] = useState('');
  const [editingNotes, setEditingNotes] = useState(false);
  const [cardIndex, setCardIndex] = useState(0);
  const [flipped, setFlipped] = useState(false);

  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  const savedWordsRef = useRef<SavedWord[]>(savedWords);
  const tabRef = useRef(tab);
  useEffect(() => {
    savedWordsRef.current = savedWords;
    tabRef.current = tab;
  });

  const lookUpWord = lookups.lookUp;
  const lookUp = useCallback(
    async (word: string) => {
      const info = await lookUpWord(word);
      if (info) setNotesText(findSavedWord(savedWordsRef.current, info.word)?.notes ?? '');
    },
    [lookUpWord],
  );

  // Placed anew at each opening; everything else stays as it was left.
  useLayoutEffect(() => {
    if (isOpen) setPosition(openingPosition());
  }, [isOpen]);

  // Opening with a word looks it up; opening without one on the look-up tab focuses the input.
  useEffect(() => {
    if (!isOpen) return;
    const word = initialWord.trim();
    if (word !== '') {
      setText(word);
      setTab('lookup');
      void lookUp(word);
      return;
    }
    if (tabRef.current !== 'lookup') return;
    const timer = setTimeout(() => input.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isOpen, initialWord, lookUp]);

  // The panel's area takes the mouse while it is open.
  useEffect(() => {
    if (!isOpen) return;
    const element = panel.current;
    const report = () => {
      if (!panel.current) return;
      const rect = panel.current.getBoundingClientRect();
      registerZone(PANEL_ID, {
        id: PANEL_ID,
        x: rect.left - ZONE_MARGIN,
        y: rect.top - ZONE_MARGIN,
        width: rect.width + 2 * ZONE_MARGIN,
        height: rect.height + 2 * ZONE_MARGIN,
      });
    };
    report();
    const observer = typeof ResizeObserver !== 'undefined' && element ? new ResizeObserver(report) : null;
    if (observer && element) observer.observe(element);
    return () => {
      observer?.disconnect();
      unregisterZone(PANEL_ID);
    };
  }, [isOpen, registerZone, unregisterZone, position]);

  // A press, click, scroll or wheel outside closes it, from shortly after the opening on.
  useEffect(() => {
    if (!isOpen) return;
    const closeIfOutside = (event: Event) => {
      if (isOutside(panel.current, event.target)) onCloseRef.current();
    };
    let attached = false;
    const timer = setTimeout(() => {
      attached = true;
      for (const name of ['mousedown', 'pointerdown', 'click', 'scroll', 'wheel']) {
        document.addEventListener(name, closeIfOutside, true);
      }
      window.addEventListener('scroll', closeIfOutside, true);
    }, OUTSIDE_CLOSE_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (!attached) return;
      for (const name of ['mousedown', 'pointerdown', 'click', 'scroll', 'wheel']) {
        document.removeEventListener(name, closeIfOutside, true);
      }
      window.removeEventListener('scroll', closeIfOutside, true);
    };
  }, [isOpen]);

  // The card stays inside a deck that shrank (a merge from another device, a removal).
  const deck = savedWords;
  const shownIndex = deck.length === 0 ? 0 : Math.min(cardIndex, deck.length - 1);
  useEffect(() => {
    if (cardIndex !== shownIndex) setCardIndex(shownIndex);
  }, [cardIndex, shownIndex]);

  const advanceTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(advanceTimer.current), []);

  const onHeaderPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    if ((event.target as Element).closest('button, input, textarea')) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerX: event.clientX, pointerY: event.clientY, x: position.x, y: position.y };
    setDragging(true);
  };
  const onHeaderPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (!start) return;
    setPosition({
      x: Math.max(10, Math.min(start.x + event.clientX - start.pointerX, window.innerWidth - PANEL_WIDTH - 10)),
      y: clamp(start.y + event.clientY - start.pointerY, 10, window.innerHeight - 150),
    });
  };
  const onHeaderPointerUp = () => {
    drag.current = null;
    setDragging(false);
  };

  const shownSaved = result !== null && isWordSaved(result.word);
  const toggleSaved = () => {
    if (!result) return;
    if (shownSaved) {
      const saved = findSavedWord(savedWords, result.word);
      if (saved) removeWord(saved.id);
    } else {
      saveWord(fieldsOf(result, notesText));
    }
  };

  const saveNotes = () => {
    const saved = result ? findSavedWord(savedWords, result.word) : undefined;
    if (saved) updateWordNotes(saved.id, notesText);
    setEditingNotes(false);
  };

  const copyExample = (example: string) => {
    copyText(example);
    infoToast('Sentence Copied!', 'Usage example copied to clipboard.');
  };

  const selectTab = (next: Tab) => {
    setTab(next);
    if (next === 'log') setEditingNotes(false);
    if (next === 'flashcards') {
      setCardIndex(0);
      setFlipped(false);
    }
  };

  const showSaved = (saved: SavedWord) => {
    setResult(saved);
    setError(null);
    setText(saved.word);
    setNotesText(saved.notes ?? '');
    setTab('lookup');
  };

  const move = (step: number) => {
    if (deck.length === 0) return;
    setCardIndex((shownIndex + step + deck.length) % deck.length);
    setFlipped(false);
  };

  const card = deck[shownIndex];
  const markCard = () => {
    if (!card) return;
    toggleMastered(card.id);
    if (shownIndex < deck.length - 1) {
      clearTimeout(advanceTimer.current);
      const next = shownIndex + 1;
      advanceTimer.current = setTimeout(() => {
        setCardIndex(next);
        setFlipped(false);
      }, ADVANCE_AFTER_MASTERED_MS);
    }
  };
  const masteredCount = deck.filter((word) => word.mastered).length;

  return (
    <AnimatePresence>
      {isOpen && (
        <motion.div
          ref={panel}
          id={PANEL_ID}
          role="dialog"
          aria-label="Zelvo — Study Companion"
          className="interaction-zone pointer-events-auto fixed flex flex-col overflow-hidden rounded-2xl border border-pv-border bg-pv-panel text-pv-text shadow-2xl"
          style={{ left: position.x, top: position.y, width: PANEL_WIDTH, maxHeight: PANEL_MAX_HEIGHT, zIndex: LAYER.dictionary }}
          initial={{ opacity: 0, scale: 0.96, y: 10 }}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          exit={{ opacity: 0, scale: 0.95, y: 15 }}
          transition={{ type: 'spring', damping: 24, stiffness: 220 }}
        >
          <div
            className={`flex items-center justify-between border-b border-pv-border px-4 py-3 ${dragging ? 'cursor-grabbing' : 'cursor-grab'}`}
            onPointerDown={onHeaderPointerDown}
            onPointerMove={onHeaderPointerMove}
            onPointerUp={onHeaderPointerUp}
            onPointerCancel={onHeaderPointerUp}
          >
            <div className="flex items-center gap-2 font-semibold">
              <BookOpen size={16} aria-hidden="true" />
              <span>Zelvo — Study Companion</span>
            </div>
            <button type="button" aria-label="Close" onClick={() => onClose()} className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10">
              <X size={16} />
            </button>
          </div>

          <div role="tablist" className="flex gap-1 border-b border-pv-border px-3 py-2 text-sm">
            <TabButton active={tab === 'lookup'} onClick={() => selectTab('lookup')}>
              Lookup Word
            </TabButton>
            <TabButton active={tab === 'log'} onClick={() => selectTab('log')}>
              Vocabulary Log{savedWords.length > 0 ? ` (${savedWords.length})` : ''}
            </TabButton>
            <TabButton active={tab === 'flashcards'} onClick={() => selectTab('flashcards')}>
              Study Flashcards
            </TabButton>
          </div>

          <div className="min-h-0 flex-1 overflow-y-auto p-4 text-sm">
            {tab === 'lookup' && (
              <div className="flex flex-col gap-3">
                <form
                  className="flex gap-2"
                  onSubmit={(event) => {
                    event.preventDefault();
                    void lookUp(text);
                  }}
                >
                  <input
                    ref={input}
                    value={text}
                    onChange={(event) => setText(event.target.value)}
                    placeholder="Type any word to explore ancestry..."
                    className="min-w-0 flex-1 rounded-lg border border-pv-border bg-transparent px-3 py-2"
                  />
                  <button type="submit" disabled={loading} className="flex items-center gap-1 rounded-lg bg-pv-accent px-3 py-2 text-pv-on-accent">
                    {loading ? <Loader2 size={14} className="animate-spin" aria-label="Loading" /> : <Search size={14} aria-hidden="true" />}
                    Trace
                  </button>
                </form>

                {error && (
                  <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-red-700 dark:text-red-300">
                    <p>{error}</p>
                    <button type="button" className="underline" onClick={() => void lookUp(text)}>
                      Try Again
                    </button>
                  </div>
                )}

                {!result && !error && !loading && (
                  <div className="flex flex-col gap-2 text-center">
                    <h3 className="font-semibold">Meet Zelvo, Your Study Companion</h3>
                    <p className="text-pv-muted">
                      Your friendly partner for visual etymology, phonetics, and building custom flashcards. Ready
                      whenever you highlight a word or press your trigger.
                    </p>
                    <p>
                      Hotkey Trigger: <kbd className="rounded border px-1">Alt + Q</kbd>
                    </p>
                  </div>
                )}

                {result && !error && (
                  <LookupResult
                    info={result}
                    saved={shownSaved}
                    onToggleSaved={toggleSaved}
                    onLookUp={(word) => {
                      setText(word);
                      void lookUp(word);
                    }}
                    onCopyExample={copyExample}
                  />
                )}

                {result && !error && shownSaved && (
                  <section className="rounded-lg border border-pv-border p-3">
                    <div className="flex items-center justify-between">
                      <h4 className="font-semibold">My Study Notes (Synced)</h4>
                      {!editingNotes && (
                        <button type="button" className="flex items-center gap-1" onClick={() => setEditingNotes(true)}>
                          <Edit3 size={12} aria-hidden="true" />
                          Edit
                        </button>
                      )}
                    </div>
                    {editingNotes ? (
                      <NotesEditor
                        className="mt-2"
                        value={notesText}
                        onChange={setNotesText}
                        placeholder="Add reminders, mnemonics, or custom etymologies..."
                        saveLabel="Save Notes"
                        onCancel={() => setEditingNotes(false)}
                        onSave={saveNotes}
                      />
                    ) : (
                      <p className="mt-1 whitespace-pre-wrap text-pv-muted">
                        {findSavedWord(savedWords, result.word)?.notes ||
                          'No notes written yet. Click edit to add study cues.'}
                      </p>
                    )}
                  </section>
                )}
              </div>
            )}

            {tab === 'log' && (
              <div className="flex flex-col gap-2">
                <div className="flex items-center justify-between">
                  <h3 className="font-semibold">My Vocabulary Log</h3>
                  <span className="text-pv-muted">Total: {savedWords.length} terms</span>
                </div>
                {savedWords.length === 0 ? (
                  <p className="text-pv-muted">
                    No vocabulary terms saved yet. Keep trace lookups during study and hit the Star icon to persist terms
                    here.
                  </p>
                ) : (
                  <ul className="flex flex-col gap-2">
                    {savedWords.map((saved) => (
                      <li key={saved.id} data-testid="log-entry" className="rounded-lg border border-pv-border p-2">
                        <div className="flex items-center gap-2">
                          <button type="button" className="font-semibold" onClick={() => showSaved(saved)}>
                            {saved.word}
                          </button>
                          <span className="text-pv-muted">{saved.partOfSpeech}</span>
                          <button
                            type="button"
                            title="Listen Pronunciation"
                            onClick={() => speakWord(saved.word, { rate: 0.95, pitch: 1.05 })}
                          >
                            <Volume2 size={12} />
                          </button>
                          <button type="button" title="Remove" className="ml-auto" onClick={() => removeWord(saved.id)}>
                            <Trash2 size={12} />
                          </button>
                        </div>
                        <p>{saved.definition}</p>
                        {saved.notes && <p className="text-pv-muted">{saved.notes}</p>}
                      </li>
                    ))}
                  </ul>
                )}
              </div>
            )}

            {tab === 'flashcards' && (
              <div className="flex flex-col gap-3">
                <div className="flex items-center gap-2">
                  <GraduationCap size={16} aria-hidden="true" />
                  <h3 className="font-semibold">Uninterrupted Study Hub</h3>
                  <span className="rounded bg-black/5 dark:bg-white/10 px-1 text-xs">Level Check</span>
                </div>
                {deck.length === 0 || !card ? (
                  <p className="text-pv-muted">
                    You need at least 1 saved vocabulary word to open Study Flashcards. Search words and save them first!
                  </p>
                ) : (
                  <>
                    <p data-testid="progress">
                      Progress: {shownIndex + 1} / {deck.length}
                    </p>
                    <div className="h-1 rounded bg-black/5 dark:bg-white/10">
                      <div className="h-1 rounded bg-pv-accent" style={{ width: `${((shownIndex + 1) / deck.length) * 100}%` }} />
                    </div>
                    <p>{Math.round((masteredCount / deck.length) * 100)}% Mastered</p>
                    <button
                      type="button"
                      data-testid="flashcard"
                      onClick={() => setFlipped((face) => !face)}
                      className="min-h-40 rounded-xl border border-pv-border p-4 text-left"
                    >
                      {!flipped ? (
                        <>
                          <span className="text-xs text-pv-muted">Flashcard</span>
                          <span className="block text-2xl font-bold">{card.word}</span>
                          <span className="block text-pv-muted">{card.partOfSpeech}</span>
                          <span className="block text-xs">Click to Reveal Ancestry &amp; Definition</span>
                        </>
                      ) : (
                        <>
                          <span className="block text-lg font-bold">{card.word}</span>
                          <span className="block text-pv-muted">{card.partOfSpeech}</span>
                          <span className="block text-xs font-semibold">Definition</span>
                          <span className="line-clamp-2 block">{card.definition}</span>
                          <span className="block text-xs font-semibold">Ancestry &amp; Roots</span>
                          <span className="line-clamp-3 block">{card.etymology}</span>
                          <span className="block text-xs">Click to Flip Back</span>
                        </>
                      )}
                    </button>
                    <DeckButtons onMove={move} onMark={markCard} mastered={Boolean(card.mastered)} markLabel="Mark as Mastered" />
                  </>
                )}
              </div>
            )}
          </div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}

function TabButton(props: { active: boolean; onClick: () => void; children: ReactNode }) {
  return <SelectButton tab shape="rounded-md px-2 py-1" {...props} />;
}

function LookupResult({
  info,
  saved,
  onToggleSaved,
  onLookUp,
  onCopyExample,
}: {
  info: WordInfo;
  saved: boolean;
  onToggleSaved: () => void;
  onLookUp: (word: string) => void;
  onCopyExample: (example: string) => void;
}) {
  const senses = info.meanings ?? [];
  return (
    <article className="flex flex-col gap-3" data-testid="lookup-result">
      <div className="flex items-center gap-2">
        <h3 className="text-2xl font-bold">{info.word}</h3>
        <span className="text-pv-muted">{info.partOfSpeech}</span>
        <span className="text-pv-muted">{info.phonetics}</span>
        <button type="button" title="Listen Pronunciation" onClick={() => speakWord(info.word, { rate: 0.95, pitch: 1.05 })}>
          <Volume2 size={14} />
        </button>
        <button
          type="button"
          className="ml-auto"
          aria-label={saved ? 'Remove from vocabulary' : 'Save to vocabulary'}
          aria-pressed={saved}
          onClick={onToggleSaved}
        >
          <Star size={16} fill={saved ? 'currentColor' : 'none'} />
        </button>
      </div>
      {info.isHomonym && (
        <section className="rounded-lg bg-amber-500/10 p-2">
          <h4 className="font-semibold">Multiple Meanings / Homonym</h4>
          <p>
            {info.homonymExplanation ||
              `"${info.word}" has multiple distinct meanings or parts of speech across contexts.`}
          </p>
        </section>
      )}
      <section>
        <h4 className="font-semibold">Definition</h4>
        <p>{info.definition}</p>
      </section>
      {senses.length > 1 && (
        <section>
          <h4 className="font-semibold">Distinct Senses &amp; Contexts ({senses.length})</h4>
          <ol className="flex flex-col gap-1">
            {senses.map((sense, index) => (
              <li key={index}>
                <span className="font-semibold">{sense.senseLabel || `Sense ${index + 1}`}</span>{' '}
                <span className="text-pv-muted">{sense.partOfSpeech}</span> <span>{sense.definition}</span>{' '}
                {sense.example && <em>&quot;{sense.example}&quot;</em>}
              </li>
            ))}
          </ol>
        </section>
      )}
      <section>
        <h4 className="font-semibold">Origins &amp; Ancestry</h4>
        <p>{info.etymology}</p>
      </section>
      <section>
        <h4 className="font-semibold">Contextual Examples (Click to Copy)</h4>
        <ul className="flex flex-col gap-1">
          {info.examples.map((example, index) => (
            <li key={index}>
              <button type="button" className="flex gap-2 text-left" onClick={() => onCopyExample(example)}>
                <span className="text-pv-muted">0{index + 1}</span>
                <span>{example}</span>
                <Copy size={12} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      </section>
      {(['Synonyms', 'Antonyms'] as const).map((title) => {
        const list = title === 'Synonyms' ? info.synonyms : info.antonyms;
        if (list.length === 0) return null;
        return (
          <section key={title}>
            <h4 className="font-semibold">{title}</h4>
            <div className="flex flex-wrap gap-1">
              {list.slice(0, 4).map((word) => (
                <button key={word} type="button" className="rounded-full border px-2" onClick={() => onLookUp(word)}>
                  {word}
                </button>
              ))}
            </div>
          </section>
        );
      })}
    </article>
  );
}
