import { AnimatePresence, motion, useDragControls } from 'motion/react';
import { AlertTriangle, Check, Copy, GripHorizontal, Keyboard, Loader2, StickyNote, X } from 'lucide-react';
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { invokeCommand } from '../bridge';
import { useInteractionModeClaim } from '../foundation/interaction';
import { ZONE_CLASS } from '../foundation/interaction/zones';
import { cn } from '../foundation/utils/cn';
import { LENGTHS, WRITER_TONES } from './SmartCaptureMenu';
import type { ReplyAssistantState } from './useSmartCapture';
import { useZoneOfElement } from './useZoneOfElement';
import { LAYER } from '../foundation/layers';
import { keepInView } from '../foundation/placement';
import { usePlaced } from '../foundation/ui/usePlaced';

export const SMART_REPLY_ZONE = 'smart-reply-assistant';
export const FOCUS_CHECK_MS = 700;
export const COPIED_MS = 2000;
export const WRITTEN_MS = 3000;
export const TYPING_FAILED_MS = 4000;
/** The zone is sent once more after a drag, when the panel has come to rest. */
export const ZONE_AFTER_DRAG_MS = 50;
const PANEL_WIDTH = 400;

export type SmartReplyAssistantProps = Omit<ReplyAssistantState, 'errorMessage'> & {
  errorMessage?: string;
  onClose: () => void;
  onRegenerate: (tone: string, length: string) => void;
  onType: (text: string) => Promise<void>;
  onSaveAsNote: (text: string) => void;
  onUpdateDraftString: (text: string) => void;
};

/** The panel's top-left corner for a menu that stood at (x, y). */
export function placeReplyAssistant(x: number, y: number, view: { width: number; height: number }) {
  return {
    left: Math.max(20, Math.min(x - PANEL_WIDTH / 2, view.width - PANEL_WIDTH - 20)),
    top: Math.max(20, Math.min(y - 40, view.height - 560)),
  };
}

type TypingStatus = 'idle' | 'typing' | 'done' | 'fail';

// The footer and choice buttons keep the keyboard where it is: the draft may be typed elsewhere.
const keepFocus = (event: ReactMouseEvent) => event.preventDefault();

const chip = 'rounded-full border px-3 py-1 text-xs transition-colors';
const chipOn = 'border-indigo-400 bg-indigo-500/30 text-white';
const chipOff = 'border-white/10 text-neutral-300 hover:bg-white/10';
const footerButton =
  'flex flex-1 items-center justify-center gap-1.5 rounded-lg px-2 py-2 text-xs font-medium disabled:cursor-not-allowed disabled:opacity-40';

/** The reply writer: the AI's draft for the selected text, its tone and length, and where it goes. */
export function SmartReplyAssistant(props: SmartReplyAssistantProps) {
  const { isOpen, draft, tone, length, actionId, status, errorMessage, x, y, isTargetInputFocused } = props;
  const { onClose, onRegenerate, onType, onSaveAsNote, onUpdateDraftString } = props;
  const dragControls = useDragControls();
  const panel = useRef<HTMLDivElement>(null);
  const [shownTone, setShownTone] = useState(tone);
  const [shownLength, setShownLength] = useState(length);
  const [typing, setTyping] = useState<TypingStatus>('idle');
  const [copied, setCopied] = useState(false);
  const [focused, setFocused] = useState(isTargetInputFocused);
  const [dragTicks, setDragTicks] = useState(0);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  // Every opening, and a new tone, length or focus flag from outside, starts the panel's own
  // state afresh; done while rendering so no frame shows the old choice.
  const openingKey = isOpen ? JSON.stringify([tone, length, isTargetInputFocused]) : null;
  const [shownOpening, setShownOpening] = useState<string | null>(null);
  if (openingKey !== shownOpening) {
    setShownOpening(openingKey);
    if (openingKey !== null) {
      setShownTone(tone);
      setShownLength(length);
      setTyping('idle');
      setCopied(false);
      setFocused(isTargetInputFocused);
    }
  }

  useInteractionModeClaim(isOpen ? 'floating' : null);
  const { ref: placed, corner } = usePlaced(
    (size, screen) => keepInView(placeReplyAssistant(x, y, screen), size, screen),
    panel,
  );
  useZoneOfElement(SMART_REPLY_ZONE, panel, isOpen, [dragTicks, status, corner.left, corner.top]);

  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const later = (ms: number, run: () => void) => {
    timers.current.push(setTimeout(run, ms));
  };

  useEffect(() => {
    if (!isOpen) return;
    let live = true;
    const check = () => {
      invokeCommand<boolean>('check_text_field_focus')
        .then((answer) => {
          if (live) setFocused(Boolean(answer) || isTargetInputFocused);
        })
        .catch((error: unknown) => console.error('Focus check failed:', error));
    };
    check();
    const timer = setInterval(check, FOCUS_CHECK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [isOpen, isTargetInputFocused]);

  const generating = status === 'generating';
  const footerDisabled = !draft || generating;

  const chooseTone = (next: string) => {
    setShownTone(next);
    onRegenerate(next, shownLength);
  };
  const chooseLength = (next: string) => {
    setShownLength(next);
    onRegenerate(shownTone, next);
  };
  const copy = () => {
    navigator.clipboard
      ?.writeText(draft)
      .then(() => {
        setCopied(true);
        later(COPIED_MS, () => setCopied(false));
      })
      .catch((error: unknown) => console.error('Clipboard write failure:', error));
  };
  const magicType = async () => {
    setTyping('typing');
    try {
      await onType(draft);
      setTyping('done');
      later(WRITTEN_MS, () => setTyping('idle'));
    } catch (error) {
      console.error('Typing failed:', error);
      setTyping('fail');
      later(TYPING_FAILED_MS, () => setTyping('idle'));
    }
  };

  return (
    <AnimatePresence>
      {isOpen && (
        <motion.div
          key="smart-reply-assistant"
          ref={placed}
          id={SMART_REPLY_ZONE}
          data-testid="smart-reply-assistant"
          className={cn(ZONE_CLASS, 'pointer-events-auto fixed rounded-2xl border border-white/10 bg-neutral-900/95 p-4 text-white shadow-2xl')}
          style={{ ...corner, width: PANEL_WIDTH, zIndex: LAYER.replyWriter }}
          drag
          dragControls={dragControls}
          dragListener={false}
          dragMomentum={false}
          onDrag={() => setDragTicks((count) => count + 1)}
          onDragEnd={() => later(ZONE_AFTER_DRAG_MS, () => setDragTicks((count) => count + 1))}
          initial={{ opacity: 0, scale: 0.95, y: 15 }}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          exit={{ opacity: 0, scale: 0.95, y: 15 }}
          transition={{ type: 'spring', stiffness: 320, damping: 28 }}
        >
          <div className="flex items-center gap-2">
            <span
              title="Drag"
              className="cursor-grab touch-none text-neutral-400"
              onPointerDown={(event) => dragControls.start(event)}
            >
              <GripHorizontal className="h-4 w-4" aria-hidden />
            </span>
            <div className="min-w-0 flex-1">
              <div className="text-xs font-bold tracking-wider">PIVRA SMART WRITER</div>
              <div className="text-xs text-neutral-400">{actionId === 'draft_reply' ? 'Contextual auto-reply' : 'Professional rewriter'}</div>
            </div>
            <button type="button" title="Close" aria-label="Close" onMouseDown={keepFocus} onClick={onClose}>
              <X className="h-4 w-4" aria-hidden />
            </button>
          </div>

          <div
            data-testid="focus-bar"
            className={cn(
              'mt-3 flex items-center gap-2 rounded-lg px-3 py-2 text-xs',
              focused ? 'bg-emerald-500/15 text-emerald-200' : 'bg-amber-500/15 text-amber-200',
            )}
          >
            <span className={cn('h-2 w-2 rounded-full', focused ? 'animate-attention bg-emerald-400' : 'bg-amber-400')} />
            <span className="font-semibold">{focused ? 'Input Focus Active' : 'Waiting for Input Focus'}</span>
            <span className="text-neutral-400">{focused ? 'Ready to auto-write directly' : 'Focus your target message box'}</span>
          </div>

          <div className="mt-3 flex items-center justify-between text-xs text-neutral-400">
            <span>Suggested Copy</span>
            {generating && (
              <span className="flex items-center gap-1">
                <Loader2 className="h-3 w-3 animate-spin" aria-hidden />
                Generating...
              </span>
            )}
          </div>
          <div className="mt-1 min-h-[140px] rounded-lg bg-white/5">
            {generating ? (
              <div className="flex h-[140px] flex-col items-center justify-center gap-1 text-center text-xs text-neutral-300">
                <Loader2 className="h-5 w-5 animate-spin" aria-hidden />
                <span>AI is drafting writing...</span>
                <span className="text-neutral-500">Combining selected text context with {shownTone} tone settings</span>
              </div>
            ) : status === 'error' ? (
              <div role="alert" className="flex h-[140px] flex-col items-center justify-center gap-2 text-center text-xs">
                <AlertTriangle className="h-5 w-5 text-amber-400" aria-hidden />
                <span className="text-red-300">{errorMessage || 'Failed to generate reply'}</span>
                <button
                  type="button"
                  className="rounded-md bg-white/10 px-3 py-1 hover:bg-white/20"
                  onMouseDown={keepFocus}
                  onClick={() => onRegenerate(shownTone, shownLength)}
                >
                  Try Again
                </button>
              </div>
            ) : (
              <textarea
                aria-label="Suggested Copy"
                className="h-[140px] w-full resize-none bg-transparent p-3 text-sm outline-none"
                value={draft}
                placeholder="Draft text will appear here. Click to modify or refine."
                onChange={(event) => onUpdateDraftString(event.target.value)}
              />
            )}
          </div>

          <div className="mt-3 text-xs text-neutral-400">Tone Setting</div>
          <div className="mt-1 flex flex-wrap gap-1.5">
            {WRITER_TONES.map((entry) => (
              <button
                key={entry.id}
                type="button"
                aria-pressed={shownTone === entry.id}
                className={cn(chip, shownTone === entry.id ? chipOn : chipOff)}
                onMouseDown={keepFocus}
                onClick={() => chooseTone(entry.id)}
              >
                {entry.label}
              </button>
            ))}
          </div>
          <div className="mt-3 text-xs text-neutral-400">Length</div>
          <div className="mt-1 flex gap-1.5">
            {LENGTHS.map((entry) => (
              <button
                key={entry.id}
                type="button"
                aria-pressed={shownLength === entry.id}
                className={cn(chip, shownLength === entry.id ? chipOn : chipOff)}
                onMouseDown={keepFocus}
                onClick={() => chooseLength(entry.id)}
              >
                {entry.label}
              </button>
            ))}
          </div>

          <div className="mt-4 flex gap-2">
            <button
              type="button"
              title="Save this draft as an overlay note in Pivra"
              className={cn(footerButton, 'bg-white/10 hover:bg-white/20')}
              disabled={footerDisabled}
              onMouseDown={keepFocus}
              onClick={() => onSaveAsNote(draft)}
            >
              <StickyNote className="h-3.5 w-3.5" aria-hidden />
              Save as Note
            </button>
            <button
              type="button"
              title="Copy current draft to your system clipboard"
              className={cn(footerButton, 'bg-white/10 hover:bg-white/20')}
              disabled={footerDisabled}
              onMouseDown={keepFocus}
              onClick={copy}
            >
              {copied ? <Check className="h-3.5 w-3.5" aria-hidden /> : <Copy className="h-3.5 w-3.5" aria-hidden />}
              {copied ? 'Copied!' : 'Copy Clipboard'}
            </button>
            <button
              type="button"
              title="Type draft automatically at active system cursor focus point"
              data-highlighted={focused || undefined}
              className={cn(footerButton, focused ? 'bg-emerald-600 hover:bg-emerald-500' : 'bg-indigo-600 hover:bg-indigo-500')}
              disabled={footerDisabled || typing === 'typing'}
              onMouseDown={keepFocus}
              onClick={() => void magicType()}
            >
              {typing === 'typing' ? (
                <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden />
              ) : typing === 'done' ? (
                <Check className="h-3.5 w-3.5" aria-hidden />
              ) : (
                <Keyboard className="h-3.5 w-3.5" aria-hidden />
              )}
              {typing === 'typing' ? 'Writing...' : typing === 'done' ? 'Written!' : 'Magic Type'}
            </button>
          </div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
