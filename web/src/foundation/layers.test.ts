import { describe, expect, it } from 'vitest';
import { LAYER, NOTE_ORDER_SPAN, noteLayer, type LayerName } from './layers';

const NEWEST_NOTE = noteLayer(NOTE_ORDER_SPAN);
const OLDEST_NOTE = noteLayer(0);

describe('the order of layers', () => {
  // Each row: what must lie under what, and why a user would notice otherwise.
  it.each<[string, number, LayerName]>([
    ['the docked tabs under the oldest note', LAYER.dockedTabs, 'notes'],
    ['the hidden-notes dot under the oldest note', LAYER.hiddenNotes, 'notes'],
    ['the newest note under the popups of a note', NEWEST_NOTE, 'notePopups'],
    ['the popups of a note under the voice display', LAYER.notePopups, 'voice'],
    ['the popups of a note under the status bubble (its Retry)', LAYER.notePopups, 'statusBubble'],
    ['the popups of a note under the capture menu', LAYER.notePopups, 'captureMenu'],
    ['the popups of a note under the reply writer', LAYER.notePopups, 'replyWriter'],
    ['the popups of a note under crop and ask', LAYER.notePopups, 'cropAndAsk'],
    ['the popups of a note under the dictionary', LAYER.notePopups, 'dictionary'],
    ['the newest note under the voice display', NEWEST_NOTE, 'voice'],
    ['the newest note under the status bubble (its Retry)', NEWEST_NOTE, 'statusBubble'],
    ['the newest note under the capture menu', NEWEST_NOTE, 'captureMenu'],
    ['the newest note under the reply writer', NEWEST_NOTE, 'replyWriter'],
    ['the newest note under crop and ask', NEWEST_NOTE, 'cropAndAsk'],
    ['the newest note under the dictionary', NEWEST_NOTE, 'dictionary'],
    ['the newest note under the hidden notes preview', NEWEST_NOTE, 'hiddenNotesPreview'],
    ['the capture menu under the dashboard', LAYER.captureMenu, 'dashboard'],
    ['the dictionary under the dashboard', LAYER.dictionary, 'dashboard'],
    ['the dashboard under the tutorial that points at it', LAYER.dashboard, 'tutorial'],
    ['the dashboard under the guide orb that closes it', LAYER.dashboard, 'guideOrb'],
    ['the welcome under the guide orb', LAYER.welcome, 'guideOrb'],
    ['the dashboard under the popups of its editor', LAYER.dashboard, 'dashboardPopups'],
    ['the guide orb under a dashboard editor popup that reaches its corner', LAYER.guideOrb, 'dashboardPopups'],
    ['the dashboard editor popups under the frozen screen of a capture', LAYER.dashboardPopups, 'captureOverlay'],
    ['the dashboard under the frozen screen', LAYER.dashboard, 'captureOverlay'],
    ['the frozen screen under the text read from it', LAYER.captureOverlay, 'textViewer'],
    ['the text viewer under the toasts', LAYER.textViewer, 'toasts'],
    ['the toasts under the dialogs that wait for an answer', LAYER.toasts, 'dialogs'],
    ['the newest note and the dashboard under the unsaved-notes notice', LAYER.dashboard, 'unsavedNotes'],
    ['the unsaved-notes notice under the dialogs', LAYER.unsavedNotes, 'dialogs'],
  ])('%s', (_, below, above) => {
    expect(below).toBeLessThan(LAYER[above]);
  });

  it('gives every layer a level of its own within what the page can stack', () => {
    const levels = Object.values(LAYER);
    expect(new Set(levels).size).toBe(levels.length);
    for (const level of levels) {
      expect(Number.isInteger(level)).toBe(true);
      expect(level).toBeGreaterThan(0);
      expect(level).toBeLessThanOrEqual(2_147_483_647);
    }
  });

  it('keeps every other layer out of the notes band', () => {
    for (const [name, level] of Object.entries(LAYER)) {
      if (name === 'notes') continue;
      expect(level < OLDEST_NOTE || level > NEWEST_NOTE, name).toBe(true);
    }
  });
});

describe('a note in the notes band', () => {
  it.each([
    ['the lowest order', 0, LAYER.notes],
    ['an order from the clock', 234_567, LAYER.notes + 234_567],
    ['exactly the wrap, which a stored record may hold', 1_000_000, LAYER.notes + 1_000_000],
    ['an order above the band, held at its top', 1_500_000, LAYER.notes + 1_000_000],
    ['a negative order, held at its bottom', -5, LAYER.notes],
    ['a fraction, rounded', 10.6, LAYER.notes + 11],
    ['no number at all', Number.NaN, LAYER.notes],
  ])('%s', (_, order, level) => {
    expect(noteLayer(order)).toBe(level);
  });

  it('keeps the order of notes among themselves', () => {
    const orders = [999_999, 3, 500_000, 0, 1_000_000];
    const byLevel = [...orders].sort((a, b) => noteLayer(a) - noteLayer(b));
    expect(byLevel).toEqual([0, 3, 500_000, 999_999, 1_000_000]);
  });
});
