import { motion, useDragControls } from 'motion/react';
import {
  AlignLeft,
  ArrowLeft,
  BookOpen,
  Briefcase,
  Camera,
  Check,
  ChevronUp,
  Code2,
  Coffee,
  Crop,
  Ellipsis,
  FileText,
  GripHorizontal,
  Heart,
  Languages,
  Lightbulb,
  ListChecks,
  Loader2,
  MessageSquare,
  PenLine,
  PieChart,
  Quote,
  ScanText,
  Sparkles,
  SquareCheck,
  Table,
  Terminal,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { checkNeedsReply, generateSmartSuggestion } from '../foundation/ai/aiService';
import { isAiServiceConfigured, NO_BACKEND_TEXT } from '../foundation/api/apiBase';
import { isAbortError } from '../foundation/api/latestRequest';
import { ZONE_CLASS } from '../foundation/interaction/zones';
import {
  buildSuggestionItems,
  getSmartWriterActions,
  placeMenu,
  SmartCaptureAction,
  tonePrompt,
  type IconName,
  type MenuItem,
} from './captureRules';
import { GooeyGroup, GooeyItem } from './Gooey';
import type { SmartCaptureState } from './useSmartCapture';
import { useZoneOfElement } from './useZoneOfElement';
import { LAYER } from '../foundation/layers';
import { keepInView } from '../foundation/placement';
import { usePlaced } from '../foundation/ui/usePlaced';

export const SMART_CAPTURE_MENU_ZONE = 'smart-capture-menu';
const SHOWN_SUGGESTIONS = 3;

export const ICONS: Record<IconName, LucideIcon> = {
  code: Code2,
  terminal: Terminal,
  speech: MessageSquare,
  document: FileText,
  task: SquareCheck,
  checklist: ListChecks,
  table: Table,
  chart: PieChart,
  bulb: Lightbulb,
  languages: Languages,
  sparkles: Sparkles,
  quote: Quote,
  book: BookOpen,
  scan: ScanText,
  pen: PenLine,
  check: Check,
  lines: AlignLeft,
};

export const WRITER_TONES = [
  { id: 'professional', label: 'Professional', icon: Briefcase },
  { id: 'casual', label: 'Casual', icon: Coffee },
  { id: 'friendly', label: 'Friendly', icon: Heart },
  { id: 'direct', label: 'Direct', icon: Zap },
] as const;

export const LENGTHS = [
  { id: 'short', label: 'Short' },
  { id: 'medium', label: 'Medium' },
  { id: 'long', label: 'Long' },
] as const;

export interface SmartCaptureMenuProps {
  state: Pick<SmartCaptureState, 'isOpen' | 'x' | 'y' | 'text' | 'context' | 'screenshot'>;
  onClose: () => void;
  onAction: (action: string, text: string, prompt?: string, image?: string, url?: string) => void;
}

type View = 'capture' | 'write' | 'tone';

/** A failure of the suggestions, and whether asking again could end otherwise. */
interface MenuError {
  text: string;
  canRetry: boolean;
}
const retryable = (text: string): MenuError => ({ text, canRetry: true });

const circle = 'flex h-10 w-10 items-center justify-center text-white disabled:opacity-60';
const pillButton = 'flex items-center gap-2 px-3 py-2 text-sm text-white hover:bg-white/10 rounded-full';

/** The menu of what to do with the selection or the screen, at the pointer. */
export function SmartCaptureMenu({ state, onClose, onAction }: SmartCaptureMenuProps) {
  const { isOpen, x, y, text, context, screenshot } = state;
  const hasText = text.trim().length > 0;
  const dragControls = useDragControls();
  const groupRef = useRef<HTMLDivElement>(null);

  const [view, setView] = useState<View>(hasText ? 'write' : 'capture');
  const [expanded, setExpanded] = useState(false);
  const [suggestions, setSuggestions] = useState<MenuItem[]>([]);
  const [showAll, setShowAll] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<MenuError | null>(null);
  const [toneItem, setToneItem] = useState<MenuItem | null>(null);
  const [needsReply, setNeedsReply] = useState<boolean | null>(null);
  const [checkingReply, setCheckingReply] = useState(false);
  const [length, setLength] = useState('medium');
  const [dragEnds, setDragEnds] = useState(0);
  const suggestionsRequest = useRef<AbortController | null>(null);
  const replyRequest = useRef<AbortController | null>(null);
  const loadingRef = useRef(false);
  // The menu's top centre where placeMenu puts it, moved as little as its real size needs to stay
  // inside the screen.
  const { ref: placed, corner } = usePlaced((size, screen) => {
    const wanted = placeMenu(x, y, screen);
    return keepInView({ left: wanted.left - size.width / 2, top: wanted.top }, size, screen);
  });

  // Every opening, and a move or a new text while open, starts afresh. Done while rendering, so
  // the first frame of an opening already shows the right view.
  const openingKey = isOpen ? JSON.stringify([x, y, text]) : null;
  const [shownOpening, setShownOpening] = useState<string | null>(null);
  if (openingKey !== shownOpening) {
    setShownOpening(openingKey);
    if (openingKey !== null) {
      setView(hasText ? 'write' : 'capture');
      setExpanded(false);
      setSuggestions([]);
      setShowAll(false);
      setLoading(false);
      setError(null);
      setToneItem(null);
      setNeedsReply(null);
      setCheckingReply(false);
      setLength('medium');
    }
  }
  useEffect(() => {
    if (openingKey !== null) loadingRef.current = false;
  }, [openingKey]);

  useEffect(
    () => () => {
      suggestionsRequest.current?.abort();
      replyRequest.current?.abort();
    },
    [],
  );

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [isOpen, onClose]);

  // The error bar comes and goes below the rows: the zone (all a window shows without a compositing
  // manager) is measured again for it, not only when the size observer happens to see it.
  useZoneOfElement(SMART_CAPTURE_MENU_ZONE, groupRef, isOpen, [view, expanded, dragEnds, error, corner.left, corner.top]);

  // The write view asks once per opening whether the text wants an answer.
  useEffect(() => {
    if (!isOpen || view !== 'write' || !text || needsReply !== null || checkingReply) return;
    replyRequest.current?.abort();
    const controller = new AbortController();
    replyRequest.current = controller;
    setCheckingReply(true);
    checkNeedsReply(text, context, controller.signal)
      .catch(() => false)
      .then((answer) => {
        setNeedsReply(answer);
        setCheckingReply(false);
      });
  }, [isOpen, view, text, context, needsReply, checkingReply]);

  const fetchSuggestions = useCallback(async () => {
    if (loadingRef.current) return;
    if (!isAiServiceConfigured()) {
      setError({ text: NO_BACKEND_TEXT, canRetry: false });
      return;
    }
    if (!screenshot) {
      setError(retryable('No screen capture available to analyze.'));
      return;
    }
    suggestionsRequest.current?.abort();
    const controller = new AbortController();
    suggestionsRequest.current = controller;
    loadingRef.current = true;
    setLoading(true);
    setError(null);
    setExpanded(true);
    try {
      const answer = await generateSmartSuggestion(screenshot, context, controller.signal);
      if (controller.signal.aborted) return;
      if (!answer) {
        setError(retryable('Could not generate suggestions for this screen.'));
      } else {
        const items = buildSuggestionItems(answer);
        if (items.length === 0) setError(retryable('No specific suggestions found for current view.'));
        else setSuggestions(items);
      }
    } catch (failure) {
      if (isAbortError(failure, controller.signal)) return;
      console.error('Failed to trigger AI suggestions:', failure);
      setError(retryable('Failed to analyze screen. Tap to retry.'));
    } finally {
      if (!controller.signal.aborted) {
        loadingRef.current = false;
        setLoading(false);
      }
    }
  }, [screenshot, context]);

  const choose = (action: string, prompt?: string, url?: string) => {
    onAction(action, text, prompt, undefined, url);
    onClose();
  };

  if (!isOpen) return null;

  const writerItems = getSmartWriterActions(context, text, needsReply);
  const shown = showAll ? suggestions : suggestions.slice(0, SHOWN_SUGGESTIONS);

  const cropButton = (
    <GooeyItem shape="circle">
      <button
        type="button"
        className={circle}
        title="Crop Selected Area & Ask AI"
        aria-label="Crop Selected Area & Ask AI"
        onClick={() => choose(SmartCaptureAction.CROP_ASK)}
      >
        <Crop className="h-4 w-4" aria-hidden />
      </button>
    </GooeyItem>
  );

  const needAHandButton = (
    <button type="button" className={pillButton} disabled={loading} onClick={() => void fetchSuggestions()}>
      {loading ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> : <Sparkles className="h-4 w-4" aria-hidden />}
      {loading ? 'Analyzing...' : 'Need a hand?'}
    </button>
  );

  // Shown in the collapsed view too: a fetch refused there would otherwise say nothing at all.
  const errorStrip = error && !loading && (
    <div role="alert" className="flex items-center gap-2 rounded-lg bg-red-600/90 px-3 py-2 text-sm text-white">
      <span>{error.text}</span>
      {error.canRetry && (
        <button type="button" className="underline" onClick={() => void fetchSuggestions()}>
          Retry
        </button>
      )}
    </div>
  );

  const openWriter = () => {
    setExpanded(false);
    setView('write');
  };

  return (
    <div ref={placed} className="fixed" style={{ ...corner, zIndex: LAYER.captureMenu }}>
      <motion.div
        drag
        dragControls={dragControls}
        dragListener={false}
        dragMomentum={false}
        onDragEnd={() => setDragEnds((count) => count + 1)}
        initial={{ opacity: 0, scale: 0.95, y: 8 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ duration: 0.18 }}
        className="pointer-events-auto"
        data-testid="smart-capture-menu"
      >
        <div ref={groupRef}>
          <GooeyGroup id={SMART_CAPTURE_MENU_ZONE} className={ZONE_CLASS}>
            <GooeyItem>
              <div className="flex items-center gap-2 px-2 py-1 text-white">
                <span
                  title="Drag menu"
                  className="cursor-grab touch-none"
                  onPointerDown={(event) => dragControls.start(event)}
                >
                  <GripHorizontal className="h-4 w-4" aria-hidden />
                </span>
                <span className="h-4 w-px bg-white/20" />
                <button type="button" title="Close" aria-label="Close" onClick={onClose}>
                  <X className="h-4 w-4" aria-hidden />
                </button>
              </div>
            </GooeyItem>

            {view === 'capture' && !expanded && (
              <div className="flex items-center gap-2">
                <GooeyItem>{needAHandButton}</GooeyItem>
                <GooeyItem shape="circle">
                  <button type="button" className={circle} title="More actions" aria-label="More actions" onClick={() => setExpanded(true)}>
                    <Ellipsis className="h-4 w-4" aria-hidden />
                  </button>
                </GooeyItem>
                {cropButton}
                {hasText && (
                  <GooeyItem shape="circle">
                    <button type="button" className={circle} title="Smart Writer" aria-label="Smart Writer" onClick={openWriter}>
                      <PenLine className="h-4 w-4" aria-hidden />
                    </button>
                  </GooeyItem>
                )}
              </div>
            )}

            {view === 'capture' && expanded && (
              <>
                <div className="flex items-center gap-2">
                  <div className="flex items-center gap-1 rounded-full bg-neutral-900/90 p-1">
                    {hasText ? (
                      <>
                        <button type="button" className={pillButton} onClick={() => choose(SmartCaptureAction.CAPTURE_TEXT)}>
                          <FileText className="h-4 w-4" aria-hidden />
                          Save Text
                        </button>
                        <button type="button" className={pillButton} onClick={openWriter}>
                          <PenLine className="h-4 w-4" aria-hidden />
                          Smart Writer
                        </button>
                      </>
                    ) : (
                      <>
                        <button type="button" className={pillButton} onClick={() => choose(SmartCaptureAction.QUICK_NOTE)}>
                          <FileText className="h-4 w-4" aria-hidden />
                          Quick Note
                        </button>
                        <button type="button" className={pillButton} onClick={() => choose(SmartCaptureAction.SCREENSHOT)}>
                          <Camera className="h-4 w-4" aria-hidden />
                          Capture Area
                        </button>
                        <button type="button" className={pillButton} onClick={() => choose(SmartCaptureAction.OCR)}>
                          <ScanText className="h-4 w-4" aria-hidden />
                          Extract Text (OCR)
                        </button>
                      </>
                    )}
                  </div>
                  {cropButton}
                </div>

                {loading || suggestions.length > 0 ? (
                  <div className="w-72 rounded-xl bg-neutral-900/90 p-2 text-white" data-testid="suggestions">
                    <div className="px-2 pb-1 text-xs text-neutral-400">Need a hand?</div>
                    {loading ? (
                      <div className="flex items-center gap-2 px-2 py-2 text-sm">
                        <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
                        Analyzing...
                      </div>
                    ) : (
                      <>
                        {shown.map((item, index) => {
                          const Icon = ICONS[item.icon];
                          return (
                            <button
                              key={`${item.id}-${item.label}`}
                              type="button"
                              className={`flex w-full items-center gap-2 rounded-lg px-2 py-2 text-left text-sm hover:bg-white/10 ${index === 0 ? 'bg-white/10' : ''}`}
                              onClick={() => choose(item.id, item.prompt, item.url)}
                            >
                              <Icon className="h-4 w-4 shrink-0" aria-hidden />
                              <span className="flex-1">{item.label}</span>
                              {index === 0 && <span className="text-xs text-amber-300">Primary</span>}
                            </button>
                          );
                        })}
                        {suggestions.length > SHOWN_SUGGESTIONS && (
                          <button type="button" className="w-full px-2 py-1 text-xs text-neutral-300" onClick={() => setShowAll((on) => !on)}>
                            {showAll ? 'Show less' : `See more (${suggestions.length - SHOWN_SUGGESTIONS} more)`}
                          </button>
                        )}
                      </>
                    )}
                  </div>
                ) : (
                  <div className="rounded-full bg-neutral-900/90">{needAHandButton}</div>
                )}

                {errorStrip}
              </>
            )}

            {view === 'capture' && !expanded && errorStrip}

            {view === 'write' && !expanded && (
              <div className="flex items-center gap-1 rounded-full bg-neutral-900/90 p-1">
                <button type="button" className={pillButton} title="Back" onClick={() => setView('capture')}>
                  <ArrowLeft className="h-4 w-4" aria-hidden />
                  Back
                </button>
                <button type="button" className={pillButton} onClick={() => choose(SmartCaptureAction.CAPTURE_TEXT)}>
                  <FileText className="h-4 w-4" aria-hidden />
                  Save Selected Text
                </button>
                <button type="button" className={pillButton} title="Smart Writer" aria-label="Smart Writer" onClick={() => setExpanded(true)}>
                  <PenLine className="h-4 w-4" aria-hidden />
                </button>
              </div>
            )}

            {view === 'write' && expanded && (
              <div className="w-72 rounded-xl bg-neutral-900/90 p-2 text-white">
                <div className="flex items-center justify-between px-2 pb-1 text-xs text-neutral-400">
                  <span>Smart Writer Options</span>
                  <button type="button" title="Show fewer" aria-label="Show fewer" onClick={() => setExpanded(false)}>
                    <ChevronUp className="h-4 w-4" aria-hidden />
                  </button>
                </div>
                {writerItems.map((item) => {
                  const Icon = ICONS[item.icon];
                  return (
                    <button
                      key={item.id}
                      type="button"
                      className="flex w-full items-center gap-2 rounded-lg px-2 py-2 text-left text-sm hover:bg-white/10"
                      onClick={() => {
                        if (item.hasTones) {
                          setToneItem(item);
                          setView('tone');
                        } else {
                          choose(SmartCaptureAction.SMART_WRITE, item.prompt);
                        }
                      }}
                    >
                      <Icon className="h-4 w-4 shrink-0" aria-hidden />
                      {item.label}
                    </button>
                  );
                })}
              </div>
            )}

            {view === 'tone' && (
              <div className="w-72 rounded-xl bg-neutral-900/90 p-2 text-white">
                <div className="flex items-center gap-2 px-1 pb-2 text-sm">
                  <button type="button" title="Back" aria-label="Back" onClick={() => setView('write')}>
                    <ArrowLeft className="h-4 w-4" aria-hidden />
                  </button>
                  <span>Tone for {toneItem?.label}</span>
                </div>
                <div className="px-1 text-xs text-neutral-400">Length</div>
                <div className="flex gap-1 p-1" role="radiogroup" aria-label="Length">
                  {LENGTHS.map((choice) => (
                    <button
                      key={choice.id}
                      type="button"
                      role="radio"
                      aria-checked={length === choice.id}
                      className={`flex-1 rounded-md px-2 py-1 text-xs ${length === choice.id ? 'bg-white/25' : 'hover:bg-white/10'}`}
                      onClick={() => setLength(choice.id)}
                    >
                      {choice.label}
                    </button>
                  ))}
                </div>
                <div className="px-1 pt-1 text-xs text-neutral-400">Select Tone</div>
                {WRITER_TONES.map((tone) => (
                  <button
                    key={tone.id}
                    type="button"
                    className="flex w-full items-center gap-2 rounded-lg px-2 py-2 text-left text-sm hover:bg-white/10"
                    onClick={() => choose(SmartCaptureAction.REPLY_ASSISTANT, tonePrompt(tone.id, length, toneItem?.id))}
                  >
                    <tone.icon className="h-4 w-4" aria-hidden />
                    {tone.label}
                  </button>
                ))}
              </div>
            )}
          </GooeyGroup>
        </div>
      </motion.div>
    </div>
  );
}
