import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { useInteractionModeClaim } from '../foundation/interaction';
import { decodePicture } from '../foundation/utils';
import { LAYER } from '../foundation/layers';
import { placeNear } from '../foundation/placement';
import { usePlaced } from '../foundation/ui/usePlaced';

export interface CaptureOverlayProps {
  active: boolean;
  fullScreenImage: string;
  onCapture: (image: string | null) => void;
}

/** A selection smaller than this in either direction counts as no selection. */
export const MIN_SELECTION = 10;

interface Point {
  x: number;
  y: number;
}

export interface Selection {
  left: number;
  top: number;
  width: number;
  height: number;
}

export function selectionOf(start: Point, current: Point): Selection {
  return {
    left: Math.min(start.x, current.x),
    top: Math.min(start.y, current.y),
    width: Math.abs(current.x - start.x),
    height: Math.abs(current.y - start.y),
  };
}

/** A decoded picture to cut from: its size in pixels, drawable onto a canvas. */
export type Picture = CanvasImageSource & { width: number; height: number };

/**
 * The part of the screenshot under the selection, as a PNG data URL; null when nothing can be
 * drawn. A picture smaller than the view gives at least one of its pixels for any selection.
 */
export function cropPicture(picture: Picture, selection: Selection, view: { width: number; height: number }): string | null {
  const sx = picture.width / view.width;
  const sy = picture.height / view.height;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.trunc(selection.width * sx));
  canvas.height = Math.max(1, Math.trunc(selection.height * sy));
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext('2d');
  } catch {
    context = null;
  }
  if (!context || canvas.width < 1 || canvas.height < 1) return null;
  context.drawImage(
    picture,
    selection.left * sx,
    selection.top * sy,
    selection.width * sx,
    selection.height * sy,
    0,
    0,
    canvas.width,
    canvas.height,
  );
  return canvas.toDataURL('image/png');
}

const DIM = 'rgba(0, 0, 0, 0.4)';
const SIZE_LABEL_GAP = 24;

/**
 * The frozen screen over the whole overlay, on which the user drags the region to capture. The
 * picture is stretched to the window on each axis, exactly as the crop reads it, so the region cut
 * out is the region that was seen even when the screen's shape differs from the window's.
 */
export function CaptureOverlay({ active, fullScreenImage, onCapture }: CaptureOverlayProps) {
  // Decoding starts as the overlay opens, so that it is done by the time a drag ends.
  const decoded = useRef<Promise<Picture> | null>(null);
  const [start, setStart] = useState<Point | null>(null);
  const [current, setCurrent] = useState<Point | null>(null);
  useInteractionModeClaim(active ? 'dashboard' : null);

  // Cut from a copy decoded apart from the `<img>` on screen, which the web view cannot draw
  // from (see decodePicture).
  useEffect(() => {
    if (!active || !fullScreenImage) return;
    const picture = decodePicture(fullScreenImage).then((canvas) => {
      if (!canvas) throw new Error('the screen capture does not decode');
      return canvas;
    });
    // A picture that cannot be decoded is reported when a drag asks for it.
    picture.catch(() => undefined);
    decoded.current = picture;
    return () => {
      decoded.current = null;
      // The copy holds the whole screen: let it go at once.
      void picture.then((canvas) => void Object.assign(canvas, { width: 0, height: 0 }), () => undefined);
    };
  }, [active, fullScreenImage]);

  useEffect(() => {
    if (!active) {
      setStart(null);
      setCurrent(null);
      return;
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCapture(null);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [active, onCapture]);

  const onMouseDown = (event: MouseEvent) => {
    const point = { x: event.clientX, y: event.clientY };
    setStart(point);
    setCurrent(point);
  };
  const onMouseMove = (event: MouseEvent) => {
    if (start) setCurrent({ x: event.clientX, y: event.clientY });
  };
  const onMouseUp = (event: MouseEvent) => {
    if (!start) return;
    const selection = selectionOf(start, { x: event.clientX, y: event.clientY });
    setStart(null);
    setCurrent(null);
    if (selection.width < MIN_SELECTION || selection.height < MIN_SELECTION) {
      onCapture(null);
      return;
    }
    const picture = decoded.current;
    if (!picture) return;
    const view = { width: window.innerWidth, height: window.innerHeight };
    picture.then(
      (copy) => {
        // Escape or a new picture while it was still decoding: this drag no longer counts.
        if (decoded.current === picture) onCapture(cropPicture(copy, selection, view));
      },
      (error: unknown) => {
        console.error('Failed to decode the screen capture', error);
        if (decoded.current === picture) onCapture(null);
      },
    );
  };

  const selection = start && current ? selectionOf(start, current) : null;

  return createPortal(
    <AnimatePresence>
      {active && (
        <motion.div
          data-testid="capture-overlay"
          className="fixed inset-0 cursor-crosshair select-none"
          style={{ zIndex: LAYER.captureOverlay, pointerEvents: 'auto' }}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: 0.15 }}
          onMouseDown={onMouseDown}
          onMouseMove={onMouseMove}
          onMouseUp={onMouseUp}
        >
          <img
            src={fullScreenImage}
            alt="Screen Capture"
            draggable={false}
            className="pointer-events-none absolute inset-0 h-full w-full"
            style={{ objectFit: 'fill' }}
          />
          {selection ? (
            <>
              <div
                className="pointer-events-none absolute"
                style={{
                  left: selection.left,
                  top: selection.top,
                  width: selection.width,
                  height: selection.height,
                  boxShadow: `0 0 0 9999px ${DIM}`,
                  outline: '2px solid var(--color-accent, #6366f1)',
                }}
              />
              <SelectionSize selection={selection} />
            </>
          ) : (
            <div className="pointer-events-none absolute inset-0" style={{ background: DIM }} />
          )}
        </motion.div>
      )}
    </AnimatePresence>,
    document.body,
  );
}

/** The selection's size, under it; above it at the screen's bottom edge. */
function SelectionSize({ selection }: { selection: Selection }) {
  const { ref, corner } = usePlaced((size, view) =>
    placeNear(selection, size, view, { side: 'below', align: 'centre', gap: SIZE_LABEL_GAP }),
  );
  return (
    <div ref={ref} className="pointer-events-none absolute rounded bg-neutral-900/90 px-2 py-0.5 text-xs text-white" style={corner}>
      {Math.round(selection.width)} × {Math.round(selection.height)}
    </div>
  );
}
