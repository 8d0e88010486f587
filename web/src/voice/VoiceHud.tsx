import { Cloud, Mic, Pause, Play, RotateCcw, Square, TriangleAlert, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode, type SyntheticEvent } from 'react';
import { cn } from '../foundation/utils';
import type { VoiceProcessingState } from './types';
import { LAYER } from '../foundation/layers';

export interface VoiceHudProps {
  isRecording: boolean;
  processingState: VoiceProcessingState;
  isPaused: boolean;
  transcript: string;
  errorMessage: string;
  errorTitle: string;
  onStop: () => void;
  onPause: () => void;
  onResume: () => void;
  onCancel: () => void;
  /** Absent for an error that no new attempt can mend. */
  onRetry?: () => void;
  /** Only for the errors that the voice settings can mend. */
  onOpenSettings?: () => void;
  showGuideOrb: boolean;
}

/** The display never sits lower than this above the page's bottom while the guide orb shows. */
export const HUD_LEAST_BOTTOM_PX = 96;
export const HUD_ORB_GAP_PX = 12;
export const HUD_MEASURE_MS = 250;

/** How far above the page's bottom the display sits so that it clears the guide orb. */
export function hudBottomOffset(innerHeight: number, orb: DOMRect | null): number | null {
  if (!orb || (orb.width <= 0 && orb.height <= 0)) return null;
  return Math.max(HUD_LEAST_BOTTOM_PX, Math.round(innerHeight - orb.top + HUD_ORB_GAP_PX));
}

/** Follows the guide orb's top: at once, every 250 ms and on every resize while `follow`. */
function useBottomOffset(follow: boolean): number {
  const [offset, setOffset] = useState(HUD_LEAST_BOTTOM_PX);
  useEffect(() => {
    if (!follow) return;
    const measure = () => {
      const orb = document.getElementById('guide-orb-container');
      const next = hudBottomOffset(window.innerHeight, orb ? orb.getBoundingClientRect() : null);
      if (next !== null) setOffset(next);
    };
    measure();
    const timer = setInterval(measure, HUD_MEASURE_MS);
    window.addEventListener('resize', measure);
    return () => {
      clearInterval(timer);
      window.removeEventListener('resize', measure);
    };
  }, [follow]);
  return offset;
}

const keep = (event: SyntheticEvent) => event.stopPropagation();
/** What the page below must never see of a press on the display. */
const KEEP_POINTER = {
  onMouseDown: keep,
  onMouseUp: keep,
  onPointerDown: keep,
  onPointerUp: keep,
} as const;

function HudButton({
  label,
  onPress,
  className,
  children,
}: {
  label: string;
  onPress: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      {...KEEP_POINTER}
      onClick={(event) => {
        event.stopPropagation();
        onPress();
      }}
      className={cn(
        'flex size-9 items-center justify-center rounded-full text-pv-text transition-colors hover:bg-black/5 dark:hover:bg-white/10',
        className,
      )}
    >
      {children}
    </button>
  );
}

function Bubble({ props, processing }: { props: VoiceHudProps; processing: boolean }) {
  const { transcript, errorMessage, errorTitle, isRecording, isPaused, onCancel, onOpenSettings, onRetry } = props;
  const textArea = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const area = textArea.current;
    if (area) area.scrollTop = area.scrollHeight;
  }, [transcript]);

  let content: ReactNode;
  if (errorMessage) {
    content = (
      <div className="flex flex-col gap-2">
        <div className="flex items-start gap-2">
          <TriangleAlert size={16} className="mt-0.5 shrink-0 text-red-500" aria-hidden="true" />
          <div className="min-w-0 flex-1">
            {errorTitle && <p className="font-semibold text-pv-text">{errorTitle}</p>}
            <p className="text-pv-muted">{errorMessage}</p>
          </div>
          <HudButton label="Dismiss" onPress={onCancel} className="size-6 shrink-0">
            <X size={14} aria-hidden="true" />
          </HudButton>
        </div>
        {(onOpenSettings || onRetry) && (
          <button
            type="button"
            {...KEEP_POINTER}
            onClick={(event) => {
              event.stopPropagation();
              if (onOpenSettings) onOpenSettings();
              else onRetry?.();
            }}
            className="self-start rounded-md bg-pv-accent/10 px-2.5 py-1 text-[11px] font-semibold text-pv-accent hover:bg-pv-accent/20"
          >
            {onOpenSettings ? 'Open Voice Settings' : 'Retry'}
          </button>
        )}
      </div>
    );
  } else if (transcript) {
    content = (
      <p className="break-words whitespace-pre-wrap text-pv-text">
        {transcript}
        {isRecording && !isPaused && (
          <motion.span
            aria-hidden="true"
            className="ml-0.5 inline-block h-3.5 w-0.5 translate-y-0.5 bg-pv-accent"
            animate={{ opacity: [1, 0, 1] }}
            transition={{ duration: 1, repeat: Infinity }}
          />
        )}
      </p>
    );
  } else if (processing) {
    content = (
      <p className="flex items-center gap-2 text-pv-muted">
        <span className="size-3.5 animate-spin rounded-full border-2 border-pv-accent border-t-transparent" aria-hidden="true" />
        Transcribing…
      </p>
    );
  } else {
    content = (
      <p className="flex items-center gap-2 text-pv-muted">
        <span className="size-2 animate-pulse rounded-full bg-red-500" aria-hidden="true" />
        Listening…
      </p>
    );
  }

  return (
    <motion.div
      id="voice-orb-transcript"
      className={cn(
        'interaction-zone pointer-events-auto max-w-[320px] rounded-2xl border bg-pv-panel p-3 shadow-2xl',
        errorMessage ? 'border-red-500/40' : 'border-pv-border/50',
      )}
      initial={{ opacity: 0, y: 10, scale: 0.94 }}
      animate={{ opacity: 1, y: 0, scale: 1 }}
      exit={{ opacity: 0, y: 10, scale: 0.94 }}
      transition={{ type: 'spring', stiffness: 380, damping: 28 }}
    >
      <div
        ref={textArea}
        className="max-h-[112px] overflow-y-auto text-[13px] leading-snug"
        {...KEEP_POINTER}
        onClick={keep}
        onWheel={keep}
        onPointerMove={keep}
      >
        {content}
      </div>
    </motion.div>
  );
}

const RINGS = [
  { duration: 2, delay: 0 },
  { duration: 1.5, delay: 0.2 },
  { duration: 1, delay: 0.4 },
];

function Orb({ props, expanded, processing }: { props: VoiceHudProps; expanded: boolean; processing: boolean }) {
  const { isRecording, isPaused, processingState, onCancel, onRetry, onPause, onResume, onStop } = props;
  const error = processingState === 'error';
  const frame = cn(
    'interaction-zone pointer-events-auto flex h-16 items-center rounded-full border-2 bg-pv-panel shadow-2xl',
    expanded ? 'gap-1 px-4' : 'w-16 justify-center',
    processing ? 'border-pv-accent' : error ? 'border-red-500' : 'border-pv-border/50',
  );

  if (processing && !expanded) {
    return (
      <button
        id="voice-orb-button"
        type="button"
        title="Cancel Processing"
        aria-label="Cancel Processing"
        {...KEEP_POINTER}
        onClick={(event) => {
          event.stopPropagation();
          onCancel();
        }}
        className={cn(frame, 'group relative')}
      >
        <span className="absolute inset-2 animate-spin rounded-full border-2 border-pv-accent border-t-transparent group-hover:border-red-500 group-hover:border-t-transparent" />
        <Cloud size={20} className="text-pv-accent group-hover:hidden" aria-hidden="true" />
        <X size={20} className="hidden text-red-500 group-hover:block" aria-hidden="true" />
      </button>
    );
  }

  if (!expanded) {
    return (
      <div id="voice-orb-button" className={frame} {...KEEP_POINTER} onClick={keep}>
        <Mic size={22} className="text-pv-muted opacity-50" aria-hidden="true" />
      </div>
    );
  }

  const listening = isRecording && !isPaused && !error;
  return (
    <div id="voice-orb-button" className={frame} {...KEEP_POINTER} onClick={keep}>
      <div className="relative flex size-10 shrink-0 items-center justify-center">
        {listening &&
          RINGS.map((ring) => (
            <motion.span
              key={ring.duration}
              aria-hidden="true"
              className="absolute inset-0 rounded-full border border-pv-accent"
              initial={{ scale: 1, opacity: 0.6 }}
              animate={{ scale: 1.8, opacity: 0 }}
              transition={{ duration: ring.duration, delay: ring.delay, repeat: Infinity, ease: 'easeOut' }}
            />
          ))}
        <span
          className={cn(
            'flex size-10 items-center justify-center rounded-full',
            error ? 'bg-red-500/10 text-red-500' : 'bg-pv-accent/10 text-pv-accent',
            listening && 'animate-pulse',
            isPaused && 'opacity-40',
          )}
        >
          {error ? <X size={20} aria-hidden="true" /> : <Mic size={20} aria-hidden="true" />}
        </span>
      </div>
      <span className="mx-1 h-8 w-px bg-pv-border" aria-hidden="true" />
      {error ? (
        <>
          {onRetry && (
            <HudButton label="Retry" onPress={onRetry}>
              <RotateCcw size={16} aria-hidden="true" />
            </HudButton>
          )}
          <HudButton label="Dismiss" onPress={onCancel}>
            <X size={16} aria-hidden="true" />
          </HudButton>
        </>
      ) : (
        <>
          {isPaused ? (
            <HudButton label="Resume Recording" onPress={onResume}>
              <Play size={16} aria-hidden="true" />
            </HudButton>
          ) : (
            <HudButton label="Pause Recording" onPress={onPause}>
              <Pause size={16} aria-hidden="true" />
            </HudButton>
          )}
          <HudButton label="Stop & Transcribe" onPress={onStop}>
            <Square size={14} fill="currentColor" aria-hidden="true" />
          </HudButton>
          <HudButton label="Cancel" onPress={onCancel}>
            <X size={16} aria-hidden="true" />
          </HudButton>
        </>
      )}
    </div>
  );
}

/**
 * The dictation's status in the lower right corner: listening, the live transcript, transcribing
 * and errors, with the recording's buttons. Only its bubble and its orb take the mouse.
 */
export function VoiceHud(props: VoiceHudProps) {
  const { isRecording, processingState, isPaused, transcript, errorMessage, showGuideOrb } = props;
  const expanded = isRecording || isPaused || processingState === 'error';
  const processing = processingState === 'cloud';
  const shown = isRecording || processing || isPaused || transcript !== '' || processingState === 'error' || errorMessage !== '';
  const bubbleShown = transcript !== '' || errorMessage !== '' || isRecording || isPaused || processing;
  // Followed only while the display shows: measuring a hidden one would wake the page for nothing.
  const bottomOffset = useBottomOffset(showGuideOrb && shown);
  const place = showGuideOrb ? { right: 24, bottom: bottomOffset } : { right: 32, bottom: 32 };

  return (
    <AnimatePresence>
      {shown && (
        <motion.div
          id="voice-orb-wrapper"
          className="pointer-events-none fixed flex flex-col items-end gap-4 transition-[right,bottom] duration-300 ease-out"
          style={{ ...place, zIndex: LAYER.voice }}
          initial={{ opacity: 0, scale: 0.8, y: 20 }}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          exit={{ opacity: 0, scale: 0.8, y: 20 }}
          transition={{ type: 'spring', damping: 25, stiffness: 300 }}
        >
          <AnimatePresence>{bubbleShown && <Bubble key="bubble" props={props} processing={processing} />}</AnimatePresence>
          <Orb props={props} expanded={expanded} processing={processing} />
        </motion.div>
      )}
    </AnimatePresence>
  );
}
