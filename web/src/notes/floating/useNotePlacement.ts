import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import type { InteractionMode } from '../../foundation/interaction';
import type { NoteRecord } from '../../foundation/types';
import {
  bindingKey, contextOrigin, followTarget, FOLLOW_GRACE_MS, FOLLOW_STORE_DELAY_MS, gestureEndPatch, GESTURE_GRACE_MS,
  initialRect, isContextMinimized, keepInSight, placementMatches, resizeStep, storedOffset, type PageSize,
  type PlacementContext, type Point, type Rect,
} from './placement';

export interface NotePlacementInput {
  note: NoteRecord;
  activeContext: PlacementContext | null;
  updateNote: (id: string, patch: Partial<NoteRecord>) => void;
  bringToFront: (id: string) => void;
  followWindow: boolean;
  /** Held for the length of a gesture, so the overlay takes the whole mouse meanwhile. */
  claimInteractionMode: (mode: InteractionMode) => () => void;
  /** The overlay window's screen position (physical pixels). */
  overlayPosition?: Point;
  /** The page's device pixel ratio; read from the page when not given. */
  pixelRatio?: number;
  /** The page's size; read from the page when not given. */
  page?: () => PageSize;
}

export interface NotePlacement {
  rect: Rect;
  isDragging: boolean;
  isResizing: boolean;
  startDrag: (event: ReactMouseEvent) => void;
  startResize: (event: ReactMouseEvent) => void;
}

type Gesture = { kind: 'drag'; grab: Point } | { kind: 'resize'; last: Point };

const pageSize = (): PageSize => ({ width: window.innerWidth, height: window.innerHeight });

/**
 * A floating note's place: drawn at once, written to the store at the end of a gesture, when it
 * is pulled back onto the page, and once after the window it follows has stopped.
 */
export function useNotePlacement(input: NotePlacementInput): NotePlacement {
  const { note, activeContext, updateNote, bringToFront, followWindow, claimInteractionMode } = input;
  const readPage = input.page ?? pageSize;
  const ratio = input.pixelRatio ?? (typeof window !== 'undefined' ? window.devicePixelRatio || 1 : 1);
  const overlayX = input.overlayPosition?.x ?? 0;
  const overlayY = input.overlayPosition?.y ?? 0;
  const origin = contextOrigin(activeContext, ratio, { x: overlayX, y: overlayY });
  const originX = origin?.x;
  const originY = origin?.y;
  const matches = placementMatches(activeContext, note.contextBinding);
  const minimizedContext = isContextMinimized(activeContext);
  const binding = bindingKey(note.contextBinding);

  const [rect, setRectState] = useState<Rect>(() => initialRect(note, activeContext, origin));
  const [gestureKind, setGestureKind] = useState<Gesture['kind'] | null>(null);
  const rectRef = useRef(rect);
  const setRect = useCallback((next: Rect) => {
    const current = rectRef.current;
    if (next.x === current.x && next.y === current.y && next.width === current.width && next.height === current.height) return;
    rectRef.current = next;
    setRectState(next);
  }, []);

  // The latest values for the gesture's event handlers, which live across renders.
  const latest = useRef({ note, origin, matches, updateNote });
  latest.current = { note, origin, matches, updateNote };

  const relative = useRef<Point | null>(storedOffset(note));
  const lastFollow = useRef(0);
  const followTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pendingFollow = useRef<(() => void) | null>(null);
  const savedGesture = useRef<{ rect: Rect; at: number } | null>(null);
  const previousBinding = useRef(binding);
  const gesture = useRef<Gesture | null>(null);
  const release = useRef<(() => void) | null>(null);

  // The offset from the bound window, kept in step with the record and the note's place.
  useEffect(() => {
    if (gestureKind) return;
    const { note: current } = latest.current;
    const stored = storedOffset(current);
    const rebound = previousBinding.current !== binding;
    previousBinding.current = binding;
    if (current.contextBinding.type === 'none') {
      relative.current = null;
      if (current.relativeX !== undefined || current.relativeY !== undefined) {
        updateNote(current.id, { relativeX: undefined, relativeY: undefined });
      }
      return;
    }
    if (stored && !rebound) relative.current = stored;
    if (!matches || originX === undefined || originY === undefined) return;
    // A new binding starts from where the note stands now, not from the old window's offset.
    if (rebound || !relative.current) {
      relative.current = { x: rectRef.current.x - originX, y: rectRef.current.y - originY };
    }
    const offset = relative.current;
    const differs = !stored || stored.x !== offset.x || stored.y !== offset.y;
    if (differs && (!stored || rebound)) updateNote(current.id, { relativeX: offset.x, relativeY: offset.y });
  }, [note.relativeX, note.relativeY, binding, matches, originX, originY, gestureKind, updateNote]);

  // Following the bound window: the note moves at once, the store hears of it once it is still.
  useEffect(() => {
    if (!followWindow || gestureKind || minimizedContext || !matches || originX === undefined || originY === undefined) {
      return;
    }
    const here = rectRef.current;
    if (!relative.current) relative.current = { x: here.x - originX, y: here.y - originY };
    const target = followTarget(here, { x: originX, y: originY }, relative.current, readPage());
    if (!target) return;
    setRect({ ...here, ...target });
    lastFollow.current = Date.now();
    if (followTimer.current !== null) clearTimeout(followTimer.current);
    const id = note.id;
    const store = () => {
      followTimer.current = null;
      pendingFollow.current = null;
      latest.current.updateNote(id, { x: target.x, y: target.y });
    };
    pendingFollow.current = store;
    followTimer.current = setTimeout(store, FOLLOW_STORE_DELAY_MS);
  }, [followWindow, gestureKind, minimizedContext, matches, originX, originY, binding, note.id, setRect]);

  // Keeping the note on the page, and taking up stored changes of its place and size.
  useEffect(() => {
    if (gestureKind) return;
    const { note: current } = latest.current;
    const saved = savedGesture.current;
    if (saved) {
      const r = saved.rect;
      const caughtUp = current.x === r.x && current.y === r.y && current.width === r.width && current.height === r.height;
      if (!caughtUp && Date.now() - saved.at <= GESTURE_GRACE_MS) return;
      savedGesture.current = null;
    }
    const following = followWindow && !minimizedContext && matches && originX !== undefined;
    if (following || Date.now() - lastFollow.current < FOLLOW_GRACE_MS) {
      setRect({ ...rectRef.current, width: current.width, height: current.height });
      return;
    }
    const place = keepInSight(current, readPage());
    setRect({ x: place.x, y: place.y, width: current.width, height: current.height });
    if (place.x !== current.x || place.y !== current.y) updateNote(current.id, { x: place.x, y: place.y });
  }, [note.x, note.y, note.width, note.height, activeContext, binding, followWindow, gestureKind, updateNote, setRect]);

  const onMove = useCallback(
    (event: MouseEvent) => {
      const running = gesture.current;
      if (!running) return;
      const here = rectRef.current;
      if (running.kind === 'drag') {
        const next = { ...here, x: event.clientX - running.grab.x, y: event.clientY - running.grab.y };
        setRect(next);
        const { origin: o, matches: m } = latest.current;
        if (m && o) relative.current = { x: next.x - o.x, y: next.y - o.y };
      } else {
        const size = resizeStep(here, event.clientX - running.last.x, event.clientY - running.last.y);
        running.last = { x: event.clientX, y: event.clientY };
        setRect({ ...here, ...size });
      }
    },
    [setRect],
  );

  const stopListening = useRef<() => void>(() => {});

  const onUp = useCallback(() => {
    if (!gesture.current) return;
    gesture.current = null;
    stopListening.current();
    const here = rectRef.current;
    const { note: current, origin: o, matches: m, updateNote: update } = latest.current;
    savedGesture.current = { rect: here, at: Date.now() };
    const patch = gestureEndPatch(here, o, m);
    if (patch.relativeX !== undefined && patch.relativeY !== undefined) {
      relative.current = { x: patch.relativeX, y: patch.relativeY };
    }
    update(current.id, patch);
    release.current?.();
    release.current = null;
    setGestureKind(null);
  }, []);

  const begin = useCallback(
    (next: Gesture) => {
      bringToFront(note.id);
      release.current?.();
      release.current = claimInteractionMode('dashboard');
      gesture.current = next;
      setGestureKind(next.kind);
      window.addEventListener('mousemove', onMove);
      window.addEventListener('mouseup', onUp);
      stopListening.current = () => {
        window.removeEventListener('mousemove', onMove);
        window.removeEventListener('mouseup', onUp);
      };
    },
    [bringToFront, claimInteractionMode, note.id, onMove, onUp],
  );

  const startDrag = useCallback(
    (event: ReactMouseEvent) => {
      if (event.button !== 0) return;
      event.preventDefault();
      const here = rectRef.current;
      begin({ kind: 'drag', grab: { x: event.clientX - here.x, y: event.clientY - here.y } });
    },
    [begin],
  );

  const startResize = useCallback(
    (event: ReactMouseEvent) => {
      event.preventDefault();
      event.stopPropagation();
      begin({ kind: 'resize', last: { x: event.clientX, y: event.clientY } });
    },
    [begin],
  );

  // A note that goes away mid-gesture gives its hold back. One that goes away while its follow
  // store waits (its window left the front) stores its place now, or the place is lost.
  useEffect(
    () => () => {
      stopListening.current();
      release.current?.();
      release.current = null;
      if (followTimer.current !== null) clearTimeout(followTimer.current);
      pendingFollow.current?.();
    },
    [],
  );

  return { rect, isDragging: gestureKind === 'drag', isResizing: gestureKind === 'resize', startDrag, startResize };
}
