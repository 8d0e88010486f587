import { AnimatePresence, motion } from 'motion/react';
import { AlertTriangle, Loader2, X } from 'lucide-react';
import { useRef } from 'react';
import { isNoBackendFailure } from '../foundation/api/apiBase';
import { useInteractionModeClaim } from '../foundation/interaction';
import { useZoneOfElement } from './useZoneOfElement';
import { LAYER } from '../foundation/layers';
import { placeNear, pointBox } from '../foundation/placement';
import { usePlaced } from '../foundation/ui/usePlaced';

export const AI_INDICATOR_ZONE = 'ai-indicator';
const BUBBLE_GAP = 40;

export interface AiStatusBubbleProps {
  active: boolean;
  status: 'loading' | 'error';
  action: string;
  errorMessage?: string;
  x: number;
  y: number;
  onRetry: () => void;
  onClose: () => void;
}

const LOADING_LABELS: Record<string, string> = {
  summarize: 'Summarizing text...',
  extract_points: 'Extracting key points...',
  turn_task: 'Generating tasks...',
};

export function loadingLabel(action: string): string {
  return LOADING_LABELS[action] ?? 'Processing...';
}

/** The running AI work at the pointer, or its failure with a retry. */
export function AiStatusBubble({ active, status, action, errorMessage, x, y, onRetry, onClose }: AiStatusBubbleProps) {
  const box = useRef<HTMLDivElement>(null);
  // With no note and no orb the standing mode is "ghost", which would let Retry's click through.
  useInteractionModeClaim(active ? 'floating' : null);
  // Its bottom edge 40 px above the point, centred on it; below the point when there is no room above.
  const { ref: placed, corner } = usePlaced((size, view) =>
    placeNear(pointBox(x, y), size, view, { side: 'above', align: 'centre', gap: BUBBLE_GAP }),
  );
  useZoneOfElement(AI_INDICATOR_ZONE, box, active, [status, corner.left, corner.top]);

  return (
    <AnimatePresence>
      {active && (
        <div ref={placed} className="pointer-events-none fixed" style={{ ...corner, zIndex: LAYER.statusBubble }}>
          <motion.div
            ref={box}
            data-testid="ai-status-bubble"
            className="pointer-events-auto"
            initial={{ opacity: 0, scale: 0.9, y: 10 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            exit={{ opacity: 0, scale: 0.9, y: 10 }}
          >
            {status === 'loading' ? (
              <div className="group flex items-center gap-2 rounded-full bg-neutral-900/90 px-4 py-2 text-sm text-white shadow-lg">
                <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
                <span>{loadingLabel(action)}</span>
                <button
                  type="button"
                  title="Cancel"
                  aria-label="Cancel"
                  onClick={onClose}
                  className="opacity-0 transition-opacity group-hover:opacity-100"
                >
                  <X className="h-3 w-3" aria-hidden />
                </button>
              </div>
            ) : (
              <div className="relative w-[300px] min-w-[280px] max-w-[320px] rounded-xl bg-neutral-900/95 p-4 text-white shadow-xl">
                <button type="button" title="Close" aria-label="Close" onClick={onClose} className="absolute right-2 top-2">
                  <X className="h-3 w-3" aria-hidden />
                </button>
                <div className="flex items-start gap-3">
                  <AlertTriangle className="h-5 w-5 shrink-0 text-amber-400" aria-hidden />
                  <div className="min-w-0">
                    <div className="font-semibold">Task Failed</div>
                    <p className="line-clamp-3 text-sm text-neutral-300" title={errorMessage || 'An unknown error occurred.'}>
                      {errorMessage || 'An unknown error occurred.'}
                    </p>
                  </div>
                </div>
                <div className="mt-3 flex justify-end gap-2">
                  <button type="button" onClick={onClose} className="rounded-md px-3 py-1 text-sm hover:bg-white/10">
                    Dismiss
                  </button>
                  {!isNoBackendFailure(errorMessage) && (
                    <button type="button" onClick={onRetry} className="rounded-md bg-white/15 px-3 py-1 text-sm hover:bg-white/25">
                      Retry
                    </button>
                  )}
                </div>
              </div>
            )}
          </motion.div>
        </div>
      )}
    </AnimatePresence>
  );
}
