import { resetSpellCheckerForTests } from '../notes/editor/spellDictionary';

/**
 * jsdom lays out no text: the editors ask ranges for their boxes and the page for what lies under
 * a point. Empty answers, and no spell checker to load.
 */
export function stubTextLayout(): void {
  const rect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, toJSON: () => ({}) });
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = rect as () => DOMRect;
  document.elementFromPoint = () => null;
  resetSpellCheckerForTests(null);
}
