// The rectangles of the page that must take the mouse, and the document scan that finds the
// marked ones. Everything here is in logical page pixels, origin at the viewport's top left.

export type InteractionMode = 'ghost' | 'floating' | 'dashboard';

/** One interactive rectangle as the host is told about it; the host ignores the id. */
export interface ZoneRecord {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The markers that make an element a zone; the last is the box of a shown tooltip. */
export const ZONE_CLASS = 'interaction-zone';
export const ZONE_ATTRIBUTE = 'data-interaction-zone';
export const ZONE_ID_ATTRIBUTE = 'data-zone-id';
export const TOOLTIP_BOX_SELECTOR = '.tippy-box';
const CANDIDATES = `.${ZONE_CLASS}, [${ZONE_ATTRIBUTE}="true"], ${TOOLTIP_BOX_SELECTOR}`;

/** Used when the page reports no viewport at all (a window that is not laid out yet). */
const FALLBACK_VIEWPORT = { width: 1920, height: 1080 };

/** In floating mode an element this close to full-screen is a zone only when it says so. */
const NEAR_FULL_SCREEN = 0.9;

// An element without an id of its own keeps the generated one for as long as it exists. The id
// comes from a counter that never goes back: an id taken from the element's place in the scan
// would pass to whatever element later takes that place, the two would share one entry, and one
// of them would let its clicks fall through to the application below.
const generatedIds = new WeakMap<Element, string>();
let lastGeneratedId = 0;

export function zoneIdOf(element: Element): string {
  if (element.id) return element.id;
  const declared = element.getAttribute(ZONE_ID_ATTRIBUTE);
  if (declared) return declared;
  let id = generatedIds.get(element);
  if (id === undefined) {
    id = `dynamic-zone-${++lastGeneratedId}`;
    generatedIds.set(element, id);
  }
  return id;
}

function isHidden(element: Element): boolean {
  const style = getComputedStyle(element);
  return style.visibility === 'hidden' || style.display === 'none';
}

function layoutSize(element: Element): { width: number; height: number } {
  return element instanceof HTMLElement
    ? { width: element.offsetWidth, height: element.offsetHeight }
    : { width: 0, height: 0 };
}

/**
 * The marked elements now shown, by zone id, in document order. Elements whose id a registered
 * zone holds are left to that registration.
 */
export function scanZones(mode: InteractionMode, isRegistered: (id: string) => boolean): Map<string, ZoneRecord> {
  const zones = new Map<string, ZoneRecord>();
  const viewWidth = window.innerWidth || FALLBACK_VIEWPORT.width;
  const viewHeight = window.innerHeight || FALLBACK_VIEWPORT.height;

  for (const element of document.querySelectorAll(CANDIDATES)) {
    const id = zoneIdOf(element);
    if (isRegistered(id) || isHidden(element)) continue;
    // Only the direct parent is looked at; anything hidden further up has an empty rectangle.
    if (element.parentElement && isHidden(element.parentElement)) continue;

    const rect = element.getBoundingClientRect();
    const layout = layoutSize(element);
    const width = rect.width > 0 ? rect.width : layout.width;
    const height = rect.height > 0 ? rect.height : layout.height;

    // A near full-screen backdrop must not make the whole overlay clickable unless it asks to.
    const coversScreen = width >= NEAR_FULL_SCREEN * viewWidth && height >= NEAR_FULL_SCREEN * viewHeight;
    if (mode === 'floating' && coversScreen && !element.hasAttribute(ZONE_ATTRIBUTE)) continue;

    if (width > 0 && height > 0) zones.set(id, { id, x: rect.x, y: rect.y, width, height });
  }
  return zones;
}

export function sameRectangle(a: ZoneRecord, b: ZoneRecord): boolean {
  return a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

/** Whether a new scan differs from the previous one in any zone, added, gone or moved. */
export function zonesChanged(previous: Map<string, ZoneRecord>, next: Map<string, ZoneRecord>): boolean {
  if (previous.size !== next.size) return true;
  for (const [id, zone] of next) {
    const before = previous.get(id);
    if (!before || !sameRectangle(before, zone)) return true;
  }
  return false;
}

const STRENGTH: Record<InteractionMode, number> = { ghost: 0, floating: 1, dashboard: 2 };

/** The mode that lets the most of the overlay take the mouse. */
export function strongestMode(modes: Iterable<InteractionMode>, start: InteractionMode): InteractionMode {
  let strongest = start;
  for (const mode of modes) if (STRENGTH[mode] > STRENGTH[strongest]) strongest = mode;
  return strongest;
}
