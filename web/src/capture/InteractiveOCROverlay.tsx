import { AnimatePresence, motion } from 'motion/react';
import { Check, Copy, FileText, Image as ImageIcon, Languages, Loader2, ScanText, Search, Sparkles, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { ZONE_CLASS } from '../foundation/interaction/zones';
import { LAYER } from '../foundation/layers';

export interface InteractiveOCROverlayProps {
  isOpen: boolean;
  image: string;
  extractedText: string;
  isLoading: boolean;
  onClose: () => void;
  onCreateNote: (text: string) => void;
  onSummarize?: (text: string) => void;
  onTranslate?: (text: string, language: string) => void;
}

export const TARGET_LANGUAGES = ['Spanish', 'French', 'German', 'Japanese', 'Chinese', 'Portuguese'] as const;
export const COPIED_MARK_MS = 2000;

/** The non-empty lines of the text, trimmed. */
export function textLines(text: string): string[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter(Boolean);
}

/** The lines holding the search in any letter case; a blank search keeps them all. */
export function filterLines(lines: string[], search: string): string[] {
  if (!search.trim()) return lines;
  const needle = search.toLowerCase();
  return lines.filter((line) => line.toLowerCase().includes(needle));
}

function copyText(text: string) {
  // A refused write is not reported: the marker shows all the same.
  navigator.clipboard?.writeText(text).catch(() => {});
}

/** The text read out of a captured region, line by line, with search, copy and the note actions. */
export function InteractiveOCROverlay({
  isOpen,
  image,
  extractedText,
  isLoading,
  onClose,
  onCreateNote,
  onSummarize,
  onTranslate,
}: InteractiveOCROverlayProps) {
  const [copiedLine, setCopiedLine] = useState<number | null>(null);
  const [copiedAll, setCopiedAll] = useState(false);
  const [search, setSearch] = useState('');
  const [view, setView] = useState<'lines' | 'markdown'>('lines');
  const [showSource, setShowSource] = useState(true);
  const [language, setLanguage] = useState<string>('Spanish');
  const [languageMenuOpen, setLanguageMenuOpen] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const later = (run: () => void) => {
    timers.current.push(setTimeout(run, COPIED_MARK_MS));
  };

  const lines = filterLines(textLines(extractedText), search);
  const actionsOff = isLoading || !extractedText;

  const copyLine = (line: string, index: number) => {
    copyText(line);
    setCopiedLine(index);
    later(() => setCopiedLine((shown) => (shown === index ? null : shown)));
  };
  const copyAll = () => {
    copyText(extractedText);
    setCopiedAll(true);
    later(() => setCopiedAll(false));
  };

  let listArea;
  if (isLoading) {
    listArea = (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 py-12 text-neutral-300">
        <Loader2 className="h-6 w-6 animate-spin" aria-hidden />
        <div>Scanning screenshot for text...</div>
        <div className="text-xs text-neutral-500">Extracting characters, words, and structure</div>
      </div>
    );
  } else if (lines.length === 0) {
    listArea = (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 py-12 text-neutral-400">
        <Search className="h-6 w-6" aria-hidden />
        <div>No text found matching "{search}"</div>
      </div>
    );
  } else if (view === 'lines') {
    listArea = (
      <ol className="flex-1 overflow-auto">
        {lines.map((line, index) => (
          <li key={`${index}-${line}`}>
            <button
              type="button"
              data-testid="ocr-line"
              className="group flex w-full items-start gap-3 rounded-md px-2 py-1.5 text-left text-sm hover:bg-white/10"
              onClick={() => copyLine(line, index)}
            >
              <span className="w-6 shrink-0 text-right text-xs text-neutral-500">{index + 1}</span>
              <span className="flex-1 whitespace-pre-wrap break-words">{line}</span>
              <span className="shrink-0 text-xs text-neutral-400">
                {copiedLine === index ? 'Copied!' : <span className="hidden group-hover:inline">Click to Copy</span>}
              </span>
            </button>
          </li>
        ))}
      </ol>
    );
  } else {
    listArea = (
      <textarea
        readOnly
        aria-label="Raw Text"
        value={extractedText}
        className="min-h-[240px] flex-1 resize-none rounded-md bg-black/30 p-3 font-mono text-sm text-neutral-100"
      />
    );
  }

  return createPortal(
    <AnimatePresence>
      {isOpen && (
        <motion.div
          data-testid="ocr-backdrop"
          className={`${ZONE_CLASS} fixed inset-0 flex items-center justify-center bg-black/60 backdrop-blur-sm`}
          style={{ zIndex: LAYER.textViewer, pointerEvents: 'auto' }}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.2 }}
          onClick={onClose}
        >
          <motion.div
            role="dialog"
            aria-label="Interactive Screen OCR"
            className="flex max-h-[85vh] w-full max-w-[896px] flex-col rounded-2xl bg-neutral-900 text-white shadow-2xl"
            initial={{ opacity: 0, scale: 0.93, y: 20 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            exit={{ opacity: 0, scale: 0.93, y: 20 }}
            transition={{ type: 'spring', stiffness: 300, damping: 28 }}
            onClick={(event) => event.stopPropagation()}
          >
            <header className="flex items-start justify-between gap-4 border-b border-white/10 p-4">
              <div className="flex items-start gap-3">
                <ScanText className="h-6 w-6 animate-pulse text-indigo-400" aria-hidden />
                <div>
                  <div className="flex items-center gap-2">
                    <h2 className="text-lg font-semibold">Interactive Screen OCR</h2>
                    {isLoading && (
                      <span className="flex items-center gap-1 rounded-full bg-white/10 px-2 py-0.5 text-xs">
                        <Loader2 className="h-3 w-3 animate-spin" aria-hidden />
                        Extracting text...
                      </span>
                    )}
                  </div>
                  <p className="text-sm text-neutral-400">Click any line to copy instantly, search, or convert into smart notes</p>
                </div>
              </div>
              <div className="flex items-center gap-2">
                {image && (
                  <button
                    type="button"
                    title="Toggle Source Image"
                    aria-pressed={showSource}
                    className="flex items-center gap-1 rounded-md px-2 py-1 text-sm hover:bg-white/10"
                    onClick={() => setShowSource((shown) => !shown)}
                  >
                    <ImageIcon className="h-4 w-4" aria-hidden />
                    Source Image
                  </button>
                )}
                <button type="button" title="Close" aria-label="Close" className="rounded-md p-1 hover:bg-white/10" onClick={onClose}>
                  <X className="h-4 w-4" aria-hidden />
                </button>
              </div>
            </header>

            <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-hidden p-4 md:flex-row">
              {image && showSource && (
                <figure className="flex shrink-0 flex-col gap-2 md:w-2/5">
                  <figcaption className="text-xs text-neutral-400">Captured Screenshot</figcaption>
                  <img src={image} alt="Captured OCR snippet" className="max-h-[320px] w-full object-contain" />
                </figure>
              )}
              <div className="flex min-h-0 flex-1 flex-col gap-2">
                <input
                  type="search"
                  placeholder="Search extracted text..."
                  value={search}
                  onChange={(event) => setSearch(event.target.value)}
                  className="rounded-md bg-black/30 px-3 py-2 text-sm"
                />
                <div className="flex gap-1" role="tablist">
                  <button type="button" role="tab" aria-selected={view === 'lines'} className="rounded-md px-2 py-1 text-xs" onClick={() => setView('lines')}>
                    Interactive Lines
                  </button>
                  <button type="button" role="tab" aria-selected={view === 'markdown'} className="rounded-md px-2 py-1 text-xs" onClick={() => setView('markdown')}>
                    Raw Text
                  </button>
                </div>
                {listArea}
              </div>
            </div>

            <footer className="flex items-center justify-between gap-2 border-t border-white/10 p-4">
              <div className="flex gap-2">
                <button type="button" disabled={actionsOff} onClick={copyAll} className="flex items-center gap-1 rounded-md px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50">
                  {copiedAll ? <Check className="h-4 w-4" aria-hidden /> : <Copy className="h-4 w-4" aria-hidden />}
                  {copiedAll ? 'Copied All!' : 'Copy All'}
                </button>
                <button type="button" disabled={actionsOff} onClick={() => onCreateNote(extractedText)} className="flex items-center gap-1 rounded-md px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50">
                  <FileText className="h-4 w-4" aria-hidden />
                  Save as Note
                </button>
              </div>
              <div className="relative flex gap-2">
                {onSummarize && (
                  <button type="button" disabled={actionsOff} onClick={() => onSummarize(extractedText)} className="flex items-center gap-1 rounded-md px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50">
                    <Sparkles className="h-4 w-4" aria-hidden />
                    Summarize AI
                  </button>
                )}
                {onTranslate && (
                  <>
                    <button
                      type="button"
                      title="Translate"
                      disabled={actionsOff}
                      onClick={() => setLanguageMenuOpen((open) => !open)}
                      className="flex items-center gap-1 rounded-md px-3 py-1.5 text-sm hover:bg-white/10 disabled:opacity-50"
                    >
                      <Languages className="h-4 w-4" aria-hidden />
                      Translate
                    </button>
                    {languageMenuOpen && (
                      <div role="menu" className={`${ZONE_CLASS} absolute bottom-full right-0 mb-2 w-44 rounded-lg bg-neutral-800 p-1 shadow-xl`}>
                        <div className="px-2 py-1 text-xs text-neutral-400">Translate to</div>
                        {TARGET_LANGUAGES.map((choice) => (
                          <button
                            key={choice}
                            type="button"
                            role="menuitem"
                            className={`block w-full rounded-md px-2 py-1 text-left text-sm hover:bg-white/10 ${choice === language ? 'text-indigo-400' : ''}`}
                            onClick={() => {
                              setLanguage(choice);
                              setLanguageMenuOpen(false);
                              onTranslate(extractedText, choice);
                            }}
                          >
                            {choice}
                          </button>
                        ))}
                      </div>
                    )}
                  </>
                )}
              </div>
            </footer>
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}
