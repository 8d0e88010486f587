import corpus from '../../tests/fixtures/xss-payloads.json';

// Note HTML that runs nothing but tries to leave its note (the page's own classes, names that
// become window properties), and the check of what a shown note kept of it.

export const NOTE_ESCAPES_HTML = corpus.escapes.join('');

function carriesEscape(element: Element): boolean {
  if (element.getAttribute('alt')?.startsWith('escape-')) return true;
  return Array.from(element.childNodes).some((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.includes('escape-'));
}

/**
 * What is left under `root` of the escapes: any class, zone mark, name or id on an element that
 * holds one of their texts, and any window property they made. Empty when the note stayed inside.
 */
export function escapesLeft(root: ParentNode): string[] {
  const found: string[] = [];
  for (const element of Array.from(root.querySelectorAll('*'))) {
    if (!carriesEscape(element)) continue;
    for (const attribute of ['class', 'name', 'id', 'data-interaction-zone']) {
      if (element.hasAttribute(attribute)) found.push(`${element.nodeName}[${attribute}="${element.getAttribute(attribute)}"]`);
    }
  }
  for (const name of corpus.escapeGlobals) if (name in window) found.push(`window.${name}`);
  return found;
}

/** The escape texts the shown note still holds (the user's words stay when the markup goes). */
export function escapeTextsShown(root: ParentNode): number {
  const text = (root as Element).textContent ?? '';
  return text.split('escape-').length - 1 + root.querySelectorAll('img[alt^="escape-"]').length;
}
