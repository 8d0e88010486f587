// Where the overlay puts what it shows near a point or beside an element: whole inside the screen.
// Every such view (menus and bubbles at the pointer, panels that open where a menu stood, the
// popups of a note) asks here, with its own measured size, so none is drawn partly off the screen
// with its buttons out of reach. All values are logical page pixels.

export interface Size {
  width: number;
  height: number;
}

export interface Corner {
  left: number;
  top: number;
}

/** A rectangle on the page; a point is a rectangle of no size. */
export interface Box extends Corner, Size {}

/** Room kept between a placed view and the screen's edges. */
export const SCREEN_MARGIN = 8;

export interface Beside {
  /** The side of the anchor preferred; the other one is taken when only it has room. */
  side: 'above' | 'below';
  /** Which edges line up: the left edges, the centres, or the right edges. */
  align: 'start' | 'centre' | 'end';
  /** Distance from the anchor. */
  gap?: number;
  margin?: number;
}

export function pointBox(x: number, y: number): Box {
  return { left: x, top: y, width: 0, height: 0 };
}

/**
 * The corner nearest `wanted` at which a view of that size lies inside the screen, `margin` away
 * from its edges. A view larger than the screen keeps its top left corner on the screen.
 */
export function keepInView(wanted: Corner, size: Size, view: Size, margin = SCREEN_MARGIN): Corner {
  const along = (start: number, length: number, room: number) =>
    Math.max(margin, Math.min(start, room - length - margin));
  return { left: along(wanted.left, size.width, view.width), top: along(wanted.top, size.height, view.height) };
}

/**
 * The corner of a view of that size beside the anchor: on the preferred side when it fits there,
 * else on the other side when it fits there, else on the side with more room; then moved as little
 * as needed to lie whole inside the screen.
 */
export function placeNear(anchor: Box, size: Size, view: Size, beside: Beside): Corner {
  const gap = beside.gap ?? 0;
  const margin = beside.margin ?? SCREEN_MARGIN;
  const aboveTop = anchor.top - gap - size.height;
  const belowTop = anchor.top + anchor.height + gap;
  const roomAbove = aboveTop - margin;
  const roomBelow = view.height - margin - (belowTop + size.height);
  const preferAbove = beside.side === 'above';
  const preferredRoom = preferAbove ? roomAbove : roomBelow;
  const otherRoom = preferAbove ? roomBelow : roomAbove;
  const above = preferredRoom >= 0 || preferredRoom >= otherRoom ? preferAbove : !preferAbove;
  const left =
    beside.align === 'start'
      ? anchor.left
      : beside.align === 'end'
        ? anchor.left + anchor.width - size.width
        : anchor.left + anchor.width / 2 - size.width / 2;
  return keepInView({ left, top: above ? aboveTop : belowTop }, size, view, margin);
}
