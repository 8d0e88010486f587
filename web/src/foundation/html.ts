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

const ALLOWED_ATTR = [
  'href', 'target', 'rel', 'src', 'alt', 'title', 'class',
  // Task lists and items, and the icon elements.
  'data-type', 'data-checked', 'data-icon-name', 'name', 'type', 'checked', 'start',
  // The icons' drawing.
  'xmlns', 'width', 'height', 'viewBox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin',
  'd', 'cx', 'cy', 'r', 'rx', 'ry', 'x', 'y', 'x1', 'y1', 'x2', 'y2', 'points',
];

const LINK_ADDRESS = /^(?:https?:|mailto:|tel:)/i;
const PICTURE_ADDRESS = /^(?:data:image\/|https?:)/i;
const LINK_REL = 'noopener noreferrer nofollow';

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
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    const value = data.attrValue.trim();
    if (data.attrName === 'href') data.keepAttr = node.nodeName === 'A' && LINK_ADDRESS.test(value);
    else if (data.attrName === 'src') data.keepAttr = node.nodeName === 'IMG' && PICTURE_ADDRESS.test(value);
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName === 'A' && node.hasAttribute('target')) node.setAttribute('rel', LINK_REL);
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
