import { AnimatePresence, motion } from 'motion/react';
import { Check, Copy, Loader2, Mic, RotateCcw, Send, Sparkles, Square, StickyNote, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { analyzeCroppedArea, prepareCroppedArea } from '../foundation/ai/aiService';
import { isNoBackendFailure } from '../foundation/api/apiBase';
import { isAbortError } from '../foundation/api/latestRequest';
import { markdownToNoteHtml } from '../foundation/html';
import { ZONE_CLASS } from '../foundation/interaction/zones';
import { cn } from '../foundation/utils/cn';
import { SafeHtml } from './SafeHtml';
import { LAYER } from '../foundation/layers';
import { keepInView } from '../foundation/placement';
import { usePlaced } from '../foundation/ui/usePlaced';

/** Receives each final transcript of a dictation while registered. */
export type VoiceHandler = (transcript: string) => void;

export interface CropAndAskModalProps {
  isOpen: boolean;
  croppedImage: string | null;
  x: number;
  y: number;
  onClose: () => void;
  onSaveToNotes: (html: string) => void;
  // The dictated question. Without `onStartVoice` the panel offers no microphone.
  registerVoiceHandler?: (handler: VoiceHandler | null) => void;
  isVoiceRecording?: boolean;
  voiceProcessingState?: string;
  voiceTranscript?: string;
  onStartVoice?: () => void;
  onStopVoice?: () => void;
}

export const DEFAULT_CROP_QUESTION = 'Examine and explain this cropped area in detail.';
export const MARKER_MS = 2000;
const CARD_WIDTH = 420;
type View = { width: number; height: number };

/** Where the panel opens for a capture that started at (x, y). */
export function placeCropAsk(x: number, y: number, view: View) {
  return { x: Math.max(12, Math.min(x, view.width - 460)), y: Math.max(12, Math.min(y, view.height - 320)) };
}

/** The panel's y once the answer card shows: moved up only as far as the card needs. */
export function roomForAnswer(y: number, viewHeight: number): number {
  const needed = 296 + Math.min(viewHeight * 0.38, 440);
  return y + needed > viewHeight ? Math.max(8, viewHeight - needed - 16) : y;
}

/** The panel's place for a drag at the pointer (x, y) that started `offset` into the panel. */
export function dragTo(pointer: { x: number; y: number }, offset: { x: number; y: number }, view: View) {
  return {
    x: Math.max(8, Math.min(pointer.x - offset.x, view.width - 460)),
    y: Math.max(8, Math.min(pointer.y - offset.y, view.height - 200)),
  };
}

/** The question with a dictated transcript joined on; a transcript of blanks changes nothing. */
export function joinTranscript(question: string, transcript: string): string {
  const spoken = transcript.trim();
  if (!spoken) return question;
  const typed = question.trim();
  return typed ? `${typed} ${spoken}` : spoken;
}

/** What the question field shows while a dictation records: the typed part and the live words. */
export function liveQuestion(question: string, transcript: string): string {
  return [question.trim(), transcript.trim()].filter(Boolean).join(' ');
}

/** The question the panel sends and puts back into the field: blanks only send an empty question. */
export function questionToSend(field: string): string {
  return (field || DEFAULT_CROP_QUESTION).trim();
}

/** The Markdown of a saved analysis. */
export function cropAskNoteMarkdown(question: string, answer: string): string {
  return `**Cropped Screen Analysis**\n\n> Question: *${question}*\n\n${answer}`;
}

function viewSize(): View {
  return { width: window.innerWidth, height: window.innerHeight };
}

function isControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('input, button, a, textarea') !== null;
}

/** A question about a cropped region of the screen, its AI answer, and the answer saved or copied. */
export function CropAndAskModal(props: CropAndAskModalProps) {
  const { isOpen, croppedImage, x, y, onClose, onSaveToNotes } = props;
  const { registerVoiceHandler, isVoiceRecording = false, voiceProcessingState, voiceTranscript = '' } = props;
  const { onStartVoice, onStopVoice } = props;
  const [question, setQuestion] = useState('');
  const [answer, setAnswer] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [saved, setSaved] = useState(false);
  const [position, setPosition] = useState({ x: 12, y: 12 });
  const [dragOffset, setDragOffset] = useState<{ x: number; y: number } | null>(null);
  const request = useRef<AbortController | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  // Each opening starts afresh; done while rendering so the first frame is already the new one.
  const openingKey = isOpen ? JSON.stringify([x, y]) : null;
  const [shownOpening, setShownOpening] = useState<string | null>(null);
  if (openingKey !== shownOpening) {
    setShownOpening(openingKey);
    if (openingKey !== null) {
      setQuestion('');
      setAnswer(null);
      setError(null);
      setCopied(false);
      setSaved(false);
      setAsking(false);
      setPosition(placeCropAsk(x, y, viewSize()));
    }
  }

  // A request belongs to its opening: closing, another opening or leaving ends it unseen.
  useEffect(() => {
    if (openingKey === null) return;
    return () => {
      request.current?.abort();
      request.current = null;
    };
  }, [openingKey]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const mark = (set: (shown: boolean) => void) => {
    set(true);
    timers.current.push(setTimeout(() => set(false), MARKER_MS));
  };

  const answerShows = asking || error !== null || answer !== null;
  useEffect(() => {
    if (!isOpen || !answerShows) return;
    setPosition((place) => {
      const top = roomForAnswer(place.y, window.innerHeight);
      return top === place.y ? place : { ...place, y: top };
    });
  }, [isOpen, answerShows]);

  useEffect(() => {
    if (!dragOffset) return;
    const move = (event: MouseEvent) => setPosition(dragTo({ x: event.clientX, y: event.clientY }, dragOffset, viewSize()));
    const end = () => setDragOffset(null);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', end);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', end);
    };
  }, [dragOffset]);

  useEffect(() => {
    if (!isOpen || !registerVoiceHandler) return;
    registerVoiceHandler((transcript) => setQuestion((typed) => joinTranscript(typed, transcript)));
    return () => registerVoiceHandler(null);
  }, [isOpen, registerVoiceHandler]);

  // Decoding, scaling and encoding the region takes a good part of the wait after Ask: it starts as
  // the region arrives, while the question is still being typed. The preparation never fails (it
  // falls back to the region as it is).
  const prepared = useMemo(() => (croppedImage ? prepareCroppedArea(croppedImage) : null), [croppedImage]);

  const ask = useCallback(
    async (field: string) => {
      if (!croppedImage || request.current) return;
      const sent = questionToSend(field);
      const controller = new AbortController();
      request.current = controller;
      setAsking(true);
      setError(null);
      setQuestion(sent);
      try {
        const reply = await analyzeCroppedArea(croppedImage, sent, controller.signal, prepared ?? undefined);
        if (controller.signal.aborted) return;
        setAnswer(reply);
      } catch (failure) {
        if (isAbortError(failure, controller.signal)) return;
        setError((failure instanceof Error && failure.message) || 'Failed to analyze cropped area.');
      } finally {
        if (request.current === controller) {
          request.current = null;
          setAsking(false);
        }
      }
    },
    [croppedImage, prepared],
  );

  // Where it was put or dragged to, kept whole inside the screen as it grows with the answer.
  const { ref: placed, corner } = usePlaced((size, screen) => keepInView({ left: position.x, top: position.y }, size, screen));

  const startDrag = (event: ReactMouseEvent) => {
    if (isControl(event.target)) return;
    setDragOffset({ x: event.clientX - corner.left, y: event.clientY - corner.top });
  };

  const copy = () => {
    if (answer === null) return;
    // A refused write is not reported: the marker shows all the same.
    navigator.clipboard?.writeText(answer).catch(() => {});
    mark(setCopied);
  };
  const save = () => {
    if (answer === null) return;
    onSaveToNotes(markdownToNoteHtml(cropAskNoteMarkdown(question, answer)));
    mark(setSaved);
  };

  const transcribing = voiceProcessingState === 'cloud';
  const fieldValue = isVoiceRecording ? liveQuestion(question, voiceTranscript) : question;

  return (
    <AnimatePresence>
      {isOpen && croppedImage && (
        <div className="pointer-events-none fixed inset-0" style={{ zIndex: LAYER.cropAndAsk }}>
          <div
            ref={placed}
            id="crop-and-ask"
            data-testid="crop-and-ask"
            className={cn(ZONE_CLASS, 'pointer-events-auto absolute flex flex-col gap-2')}
            style={{ ...corner, width: CARD_WIDTH, maxWidth: '92vw' }}
          >
            <motion.div
              className="cursor-grab rounded-2xl border border-white/10 bg-neutral-900/95 p-3 text-white shadow-2xl"
              initial={{ opacity: 0, scale: 0.94, y: 10 }}
              animate={{ opacity: 1, scale: 1, y: 0 }}
              transition={{ duration: 0.16 }}
              onMouseDown={startDrag}
            >
              <div className="flex justify-end">
                <button type="button" title="Close" aria-label="Close" onClick={onClose}>
                  <X className="h-4 w-4" aria-hidden />
                </button>
              </div>
              <img src={croppedImage} alt="Cropped Selection" className="mx-auto mt-1 max-h-[160px] object-contain" draggable={false} />
              <div className="mt-2 flex items-center gap-2 rounded-xl bg-white/5 px-2 py-1.5">
                {onStartVoice && (
                  <button
                    type="button"
                    title={isVoiceRecording ? 'Stop dictation' : 'Dictate your question'}
                    aria-label={isVoiceRecording ? 'Stop dictation' : 'Dictate your question'}
                    className={cn('flex h-7 w-7 items-center justify-center rounded-full disabled:opacity-40', isVoiceRecording && 'bg-red-600')}
                    disabled={asking || transcribing}
                    onClick={() => (isVoiceRecording ? onStopVoice?.() : onStartVoice())}
                  >
                    {transcribing ? (
                      <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
                    ) : isVoiceRecording ? (
                      <Square className="h-3 w-3 fill-current" aria-hidden />
                    ) : (
                      <Mic className="h-4 w-4" aria-hidden />
                    )}
                  </button>
                )}
                <input
                  aria-label="Question"
                  className="min-w-0 flex-1 bg-transparent text-sm outline-none"
                  placeholder="Ask AI about this cropped selection..."
                  value={fieldValue}
                  readOnly={isVoiceRecording}
                  onChange={(event) => setQuestion(event.target.value)}
                  onKeyDown={(event) => {
                    if (event.key === 'Enter' && !event.shiftKey && !isVoiceRecording) {
                      event.preventDefault();
                      void ask(question);
                    }
                  }}
                />
                <button
                  type="button"
                  title="Ask AI"
                  aria-label="Ask AI"
                  className="flex h-7 w-7 items-center justify-center rounded-full bg-indigo-600 disabled:opacity-40"
                  disabled={asking || isVoiceRecording}
                  onClick={() => void ask(question)}
                >
                  <Send className="h-3.5 w-3.5" aria-hidden />
                </button>
              </div>
            </motion.div>

            {answerShows && (
              <motion.div
                data-testid="crop-answer"
                className="overflow-y-auto rounded-2xl border border-white/10 bg-neutral-900/95 p-3 text-white shadow-2xl"
                style={{ maxHeight: '34vh' }}
                initial={{ opacity: 0, y: 8 }}
                animate={{ opacity: 1, y: 0 }}
                transition={{ duration: 0.18 }}
              >
                <div className="flex items-center gap-2 text-xs font-semibold text-neutral-300">
                  <Sparkles className="h-3.5 w-3.5" aria-hidden />
                  <span className="flex-1">AI Visual Answer</span>
                  {answer !== null && !asking && (
                    <>
                      <button type="button" title="Copy Answer" className="flex items-center gap-1" onClick={copy}>
                        {copied ? <Check className="h-3 w-3" aria-hidden /> : <Copy className="h-3 w-3" aria-hidden />}
                        {copied ? 'Copied' : 'Copy'}
                      </button>
                      <button type="button" title="Save as Note" className="flex items-center gap-1" onClick={save}>
                        {saved ? <Check className="h-3 w-3" aria-hidden /> : <StickyNote className="h-3 w-3" aria-hidden />}
                        {saved ? 'Saved' : 'Save Note'}
                      </button>
                    </>
                  )}
                </div>
                {asking ? (
                  <div className="flex items-center gap-2 py-3 text-sm text-neutral-300">
                    <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
                    Analyzing cropped selection with AI...
                  </div>
                ) : (
                  <>
                    {error !== null && (
                      <div role="alert" className="mt-2 flex items-start gap-2 text-sm text-red-400">
                        <span className="flex-1">{error}</span>
                        {!isNoBackendFailure(error) && (
                          <button type="button" title="Retry" aria-label="Retry" onClick={() => void ask(question)}>
                            <RotateCcw className="h-4 w-4" aria-hidden />
                          </button>
                        )}
                      </div>
                    )}
                    {answer !== null && <SafeHtml html={markdownToNoteHtml(answer)} className="note-content note-html mt-2 text-sm" />}
                  </>
                )}
              </motion.div>
            )}
          </div>
        </div>
      )}
    </AnimatePresence>
  );
}
