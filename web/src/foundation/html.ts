import createDOMPurify, { type Config, type DOMPurify } from 'dompurify';
import MarkdownIt from 'markdown-it';

// Note bodies and titles are HTML, and much of it comes from elsewhere: the back end's AI text,
// web pages, the cloud copy written by another device. Every view that shows such HTML outside
// the editors goes through `sanitizeNoteHtml`, and every text that is Markdown becomes HTML only
// through `markdownToNoteHtml`, so nothing a note carries can run in the overlay's page.

/** The formatting the editors can produce: text blocks, lists with task items, marks, pictures and icons. */
const ALLOWED_TAGS = [
  'p', 'br', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'blockquote', 'pre', 'code', 'hr', 'img',
  'strong', 'b', 'em', 'i', 's', 'strike', 'del', 'u', 'a', 'span', 'div', 'label', 'input',
  // The line icons the editors store inside an icon element.
  'svg', 'path', 'circle', 'line', 'polyline', 'polygon', 'rect', 'ellipse', 'g',
];

// No `name` and no `id`: a named picture or form becomes a property of the page's window and
// document ("<img name=config>" is `window.config`), and the icons keep their name in
// `data-icon-name` as well.
const ALLOWED_ATTR = [
  'href', 'target', 'rel', 'src', 'alt', 'title', 'class',
  // Task lists and items, and the icon elements.
  'data-type', 'data-checked', 'data-icon-name', 'type', 'checked', 'start',
  // The icons' drawing.
  'xmlns', 'width', 'height', 'viewBox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin',
  'd', 'cx', 'cy', 'r', 'rx', 'ry', 'x', 'y', 'x1', 'y1', 'x2', 'y2', 'points',
];

const LINK_ADDRESS = /^(?:https?:|mailto:|tel:)/i;
const PICTURE_ADDRESS = /^(?:data:image\/|https?:)/i;
const LINK_REL = 'noopener noreferrer nofollow';

/**
 * The only classes a shown note keeps: the ones the editors write themselves, a code block's
 * language and the drawing of an icon. Any other class is one of the page's own styles, and
 * "fixed inset-0 z-50 pointer-events-auto" in a note would lay it over the whole overlay.
 */
const EDITOR_CLASS = /^(?:language-[\w-]+|lucide(?:-[a-z0-9-]+)?)$/;

/** A picture saved with an address of the page that showed it (`blob:`), which died with that page. */
export function isLostPictureAddress(address: string): boolean {
  return /^blob:/i.test(address.trim());
}

/** What a note shows in place of a picture that was not saved with it. */
export const LOST_PICTURE_TEXT = 'Picture not saved with this note';

/** The placeholder picture for `LOST_PICTURE_TEXT`, drawn from our own markup. */
export const LOST_PICTURE_SRC = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="72" viewBox="0 0 240 72">' +
    '<rect x="1" y="1" width="238" height="70" rx="8" fill="#f4f4f5" stroke="#a1a1aa" stroke-width="2" stroke-dasharray="6 4"/>' +
    `<text x="120" y="41" font-family="sans-serif" font-size="13" fill="#52525b" text-anchor="middle">${LOST_PICTURE_TEXT}</text>` +
    '</svg>',
)}`;

// Links and pictures are held to their own schemes by the hook below, on top of the library's own
// check of every address.
const CONFIG: Config = {
  ALLOWED_TAGS,
  ALLOWED_ATTR,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
};

let purifier: DOMPurify | undefined;

function notePurifier(): DOMPurify {
  if (purifier) return purifier;
  // An instance of our own, so these rules never leak into another user of the library.
  const instance = createDOMPurify(window);
  // Pictures whose address was swapped for the placeholder; they get its text once their
  // attributes are done.
  const lostPictures = new WeakSet<Element>();
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    const value = data.attrValue.trim();
    if (data.attrName === 'href') data.keepAttr = node.nodeName === 'A' && LINK_ADDRESS.test(value);
    else if (data.attrName === 'src') {
      if (node.nodeName === 'IMG' && isLostPictureAddress(value)) {
        data.attrValue = LOST_PICTURE_SRC;
        lostPictures.add(node);
      }
      data.keepAttr = node.nodeName === 'IMG' && PICTURE_ADDRESS.test(data.attrValue);
    } else if (data.attrName === 'class') {
      const kept = value.split(/\s+/).filter((name) => EDITOR_CLASS.test(name));
      data.attrValue = kept.join(' ');
      data.keepAttr = kept.length > 0;
    }
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName === 'A' && node.hasAttribute('target')) node.setAttribute('rel', LINK_REL);
    if (lostPictures.has(node)) {
      node.setAttribute('alt', LOST_PICTURE_TEXT);
      node.setAttribute('title', LOST_PICTURE_TEXT);
    }
    // Only the task items' check boxes are inputs, and they are never a form a page could submit.
    if (node.nodeName === 'INPUT' && node.getAttribute('type') !== 'checkbox') node.remove();
  });
  purifier = instance;
  return instance;
}

/** The note HTML with everything that is not the editors' formatting removed. */
export function sanitizeNoteHtml(html: string | null | undefined): string {
  if (!html) return '';
  return notePurifier().sanitize(html, CONFIG) as string;
}

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text made safe to place in HTML as text, in an element or an attribute. */
export function escapeHtml(text: string | null | undefined): string {
  if (!text) return '';
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

const BLOCKS = new Set([
  'P', 'DIV', 'LI', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'UL', 'OL', 'HR', 'TR',
]);

/**
 * The plain text of note HTML, entities decoded, a line per block. The HTML is only parsed, never
 * shown, so nothing in it loads or runs.
 */
export function noteHtmlToText(html: string | null | undefined): string {
  if (!html) return '';
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const parts: string[] = [];
  const walk = (node: Node) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === Node.TEXT_NODE) parts.push(child.nodeValue ?? '');
      else if (child.nodeType === Node.ELEMENT_NODE) {
        const name = (child as Element).nodeName;
        if (name === 'BR') parts.push('\n');
        else if (name === 'SCRIPT' || name === 'STYLE' || name === 'TEMPLATE') continue;
        else {
          const block = BLOCKS.has(name);
          if (block) parts.push('\n');
          walk(child);
          if (block) parts.push('\n');
        }
      }
    }
  };
  walk(body);
  return parts
    .join('')
    .replace(/[ \t]*\n[ \t]*/g, '\n')
    .replace(/\n{2,}/g, '\n')
    .trim();
}

/** How Markdown is read: raw HTML stays text, addresses become links, a line break is kept. */
export const MARKDOWN_OPTIONS = { html: false, linkify: true, breaks: true } as const;

let markdown: InstanceType<typeof MarkdownIt> | undefined;

/**
 * Note HTML from Markdown. Raw HTML in the text is not HTML: a typed tag stays visible as text.
 * Single line breaks are kept, as the AI's answers and typed notes mean them.
 */
export function markdownToNoteHtml(text: string | null | undefined): string {
  if (!text) return '';
  markdown ??= new MarkdownIt(MARKDOWN_OPTIONS);
  return sanitizeNoteHtml(markdown.render(text));
}
