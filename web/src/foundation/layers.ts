// The one stacking order of everything the overlay shows, lowest first. Every view takes its
// stacking level from here by name.
//
// The overlay's root creates no stacking context of its own, so these levels are compared with
// one another wherever a view is placed (inside the root or straight into the page body). Views
// that share a level do not overlap in use; where two can, each has its own.

/** Floating notes keep their own order (the record's `zIndex`, 0 to 1,000,000) inside one band. */
export const NOTE_ORDER_SPAN = 1_000_000;
const NOTES_BASE = 1_000;

export const LAYER = {
  /** The docked notes' tabs at the left edge. */
  dockedTabs: 100,
  /** The hidden-notes dot at the right edge. */
  hiddenNotes: 110,
  /** The lowest floating note; see `noteLayer`. */
  notes: NOTES_BASE,
  /**
   * The menus and pickers of a floating note's editor and header: above every note, drawn whole
   * out of the note's clipping box, and under whatever the user opens over the notes (an editor's
   * menu stays up while its note keeps the caret).
   */
  notePopups: NOTES_BASE + NOTE_ORDER_SPAN + 50,
  /** The dictation's orb and bubble. */
  voice: NOTES_BASE + NOTE_ORDER_SPAN + 100,
  /** What smart capture shows near the pointer, and the panels the user opened on purpose. */
  statusBubble: NOTES_BASE + NOTE_ORDER_SPAN + 200,
  captureMenu: NOTES_BASE + NOTE_ORDER_SPAN + 210,
  replyWriter: NOTES_BASE + NOTE_ORDER_SPAN + 220,
  cropAndAsk: NOTES_BASE + NOTE_ORDER_SPAN + 230,
  dictionary: NOTES_BASE + NOTE_ORDER_SPAN + 240,
  hiddenNotesPreview: NOTES_BASE + NOTE_ORDER_SPAN + 250,
  /** The dashboard over the whole overlay. */
  dashboard: NOTES_BASE + NOTE_ORDER_SPAN + 300,
  /** The first-run tutorial and the welcome, above the dashboard they point at. */
  tutorial: NOTES_BASE + NOTE_ORDER_SPAN + 400,
  welcome: NOTES_BASE + NOTE_ORDER_SPAN + 410,
  /** The guide orb and its quick-access panel, which also close the dashboard. */
  guideOrb: NOTES_BASE + NOTE_ORDER_SPAN + 500,
  /** The menus and pickers of the editor in the dashboard: above it and the guide orb's corner. */
  dashboardPopups: NOTES_BASE + NOTE_ORDER_SPAN + 600,
  /** The frozen screen of a capture and the text read from it, over everything the user works in. */
  captureOverlay: NOTES_BASE + NOTE_ORDER_SPAN + 700,
  textViewer: NOTES_BASE + NOTE_ORDER_SPAN + 710,
  toasts: NOTES_BASE + NOTE_ORDER_SPAN + 800,
  /** The notice that stays while notes are not saved: over what the user works in, under dialogs. */
  unsavedNotes: NOTES_BASE + NOTE_ORDER_SPAN + 810,
  /** Dialogs that wait for an answer, and a picture at full size. */
  dialogs: NOTES_BASE + NOTE_ORDER_SPAN + 900,
} as const;

export type LayerName = keyof typeof LAYER;

/**
 * The stacking level of a floating note of that order: inside the notes' band, a higher order in
 * front. An order outside 0 to 1,000,000 (a damaged record) is held at the band's edge.
 */
export function noteLayer(order: number): number {
  const inBand = Number.isFinite(order) ? Math.min(Math.max(Math.round(order), 0), NOTE_ORDER_SPAN) : 0;
  return LAYER.notes + inBand;
}
