import type { ActiveContext } from '../../bridge';
import type { ContextBinding, NoteRecord } from '../../foundation/types';
import { cleanWindowTitle, getExeName, isDomainMatch, isUrlMatch } from '../../foundation/utils';

// Where a floating note stands, as plain functions of what it knows: the stored record, the
// window in front and the page. All values are logical pixels of the overlay page.

export const MIN_NOTE_WIDTH = 280;
export const MIN_NOTE_HEIGHT = 160;
/** The header's height, which is the whole note while it is minimized. */
export const HEADER_HEIGHT = 40;
/** Following writes the store once the window has been still this long. */
export const FOLLOW_STORE_DELAY_MS = 150;
/** After a follow move the stored place is stale for this long and is not pulled back. */
export const FOLLOW_GRACE_MS = 500;
/** After a gesture the stored place may lag this long behind the note's own. */
export const GESTURE_GRACE_MS = 1_000;
/** Moves of this many pixels or fewer on both axes are not followed. */
export const FOLLOW_TOLERANCE_PX = 1;
/** How much of the page a pulled-back note keeps to its right and below it. */
const PULL_BACK_MARGIN = 100;

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface PageSize {
  width: number;
  height: number;
}

/** The context with the minimized flag as either name the host may use. */
export type PlacementContext = ActiveContext & { isMinimized?: boolean };

export function isContextMinimized(context: PlacementContext | null | undefined): boolean {
  return context?.is_minimized === true || context?.isMinimized === true;
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/**
 * The bound window's top-left corner on the page. The host reports screen pixels; the page counts
 * from the overlay's own corner, which stands at its monitor's origin, not the screen's.
 */
export function contextOrigin(
  context: PlacementContext | null | undefined,
  pixelRatio: number,
  overlayPosition: Point = { x: 0, y: 0 },
): Point | null {
  if (!context) return null;
  const ratio = isNumber(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1;
  const x = (context.x - (overlayPosition.x || 0)) / ratio;
  const y = (context.y - (overlayPosition.y || 0)) / ratio;
  return isNumber(x) && isNumber(y) ? { x, y } : null;
}

/**
 * Whether the note's binding names the window in front, for placing it. Unlike the store's rule a
 * process is never found by its title; an empty identifier never matches ("" is in every title).
 */
export function placementMatches(context: PlacementContext | null | undefined, binding: ContextBinding): boolean {
  if (!context) return false;
  const identifier = binding.identifier ?? '';
  switch (binding.type) {
    case 'process':
      return identifier !== '' && getExeName(context.process) === getExeName(identifier);
    case 'window':
      return identifier !== '' && cleanWindowTitle(context.title).toLowerCase().includes(identifier.toLowerCase());
    case 'desktop':
      return getExeName(context.process) === 'explorer' && (context.title ?? '').toLowerCase() === 'program manager';
    case 'url':
      return identifier !== '' && isUrlMatch(context, identifier);
    case 'domain':
      return identifier !== '' && isDomainMatch(context, identifier);
    default:
      return false;
  }
}

/** The record's offsets from its window, when it has both. */
export function storedOffset(note: Pick<NoteRecord, 'relativeX' | 'relativeY'>): Point | null {
  return isNumber(note.relativeX) && isNumber(note.relativeY) ? { x: note.relativeX, y: note.relativeY } : null;
}

/** Where the note first stands: its stored place, or beside its window when it follows one. */
export function initialRect(note: NoteRecord, context: PlacementContext | null, origin: Point | null): Rect {
  const offset = storedOffset(note);
  const rect = { x: note.x, y: note.y, width: note.width, height: note.height };
  if (context && !isContextMinimized(context) && offset && origin) {
    return { ...rect, x: origin.x + offset.x, y: origin.y + offset.y };
  }
  return rect;
}

/**
 * Where the note goes to stay with its window, or null when it stays: a move of a pixel or less,
 * or a place wholly off the page (the window stands on another monitor).
 */
export function followTarget(local: Rect, origin: Point, offset: Point, page: PageSize): Point | null {
  const target = { x: origin.x + offset.x, y: origin.y + offset.y };
  if (Math.abs(target.x - local.x) <= FOLLOW_TOLERANCE_PX && Math.abs(target.y - local.y) <= FOLLOW_TOLERANCE_PX) {
    return null;
  }
  const offPage =
    target.x >= page.width || target.x + local.width <= 0 || target.y >= page.height || target.y + HEADER_HEIGHT <= 0;
  return offPage ? null : target;
}

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/**
 * The place of a note that has to be on the page: a place that is not a number is centred; a note
 * wholly beside the page, below it or more than its header above it comes back. A note partly on
 * the page stays.
 */
export function keepInSight(record: Rect, page: PageSize): Point {
  let x = isNumber(record.x) ? record.x : page.width / 2 - record.width / 2;
  let y = isNumber(record.y) ? record.y : page.height / 2 - record.height / 2;
  if (x > page.width || x + record.width < 0) x = clamp(x, 0, Math.max(0, page.width - PULL_BACK_MARGIN));
  if (y > page.height || y + HEADER_HEIGHT < 0) y = clamp(y, 0, Math.max(0, page.height - PULL_BACK_MARGIN));
  return { x, y };
}

/** The size after one step of a resize, never below the floor. */
export function resizeStep(size: Pick<Rect, 'width' | 'height'>, dx: number, dy: number) {
  return { width: Math.max(MIN_NOTE_WIDTH, size.width + dx), height: Math.max(MIN_NOTE_HEIGHT, size.height + dy) };
}

/** What the store keeps when a drag or resize ends. */
export function gestureEndPatch(local: Rect, origin: Point | null, matches: boolean): Partial<NoteRecord> {
  const patch: Partial<NoteRecord> = { x: local.x, y: local.y, width: local.width, height: local.height };
  if (matches && origin) {
    patch.relativeX = local.x - origin.x;
    patch.relativeY = local.y - origin.y;
  }
  return patch;
}

/** The part of the page that takes the mouse for this note. */
export function noteZone(local: Rect, note: Pick<NoteRecord, 'minimized' | 'ghostMode'>): Rect {
  // A ghost note lets the pointer through its body to the window below; its header stays usable.
  const height = note.minimized || note.ghostMode ? HEADER_HEIGHT : local.height;
  return { x: local.x, y: local.y, width: local.width, height };
}

export function bindingKey(binding: ContextBinding): string {
  return `${binding.type}:${binding.identifier ?? ''}`;
}
