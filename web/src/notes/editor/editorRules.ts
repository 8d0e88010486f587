// The editor's rules that need no editor: link addresses, the slash-command filter, text put into
// HTML, and where a dropped picture comes from.

import { escapeHtml } from '../../foundation/html';

const SCHEMES = ['http://', 'https://', 'mailto:', 'tel:'];

/** An address typed or clicked in a note: trimmed, and a web address unless it names a scheme of its own. */
export function normalizeLinkAddress(address: string): string {
  const trimmed = address.trim();
  return SCHEMES.some((scheme) => trimmed.startsWith(scheme)) ? trimmed : `https://${trimmed}`;
}

/** Schemes a link in a note may keep, whatever HTML it arrived in. */
export function isAllowedLinkAddress(address: string): boolean {
  return /^(https?:|mailto:|tel:)/i.test(address.trim());
}

/**
 * The link capability's settings shared by the body and the title editor, so both keep exactly
 * the same kinds of address, whether typed, pasted or read from a stored note.
 */
export const NOTE_LINK_OPTIONS = {
  protocols: ['mailto', 'tel'],
  isAllowedUri: (url: string) => isAllowedLinkAddress(url),
  HTMLAttributes: { target: '_blank', rel: 'noopener noreferrer nofollow' },
};

/** Picture sources a note may hold: web addresses and pictures inside the note itself. */
export function isAllowedPictureAddress(address: string): boolean {
  return /^(https?:\/\/|data:image\/|blob:)/i.test(address.trim());
}

export interface SlashCommandInfo {
  title: string;
  description: string;
}

/** Commands whose title starts with the text typed after "/", ignoring case. */
export function filterSlashCommands<T extends SlashCommandInfo>(commands: readonly T[], query: string): T[] {
  const wanted = query.toLowerCase();
  return commands.filter((command) => command.title.toLowerCase().startsWith(wanted));
}

/** The paragraph and quotation that text read from a picture goes into the note as. */
export function extractedTextHtml(text: string): string {
  const lines = escapeHtml(text).split(/\r?\n/).join('<br>');
  return `<p><strong>Extracted Text from Image:</strong></p><blockquote><p>${lines}</p></blockquote>`;
}

const PICTURE_EXTENSION = /\.(jpeg|jpg|gif|png|webp|svg|bmp)$/i;

/** What was dropped, as the data transfer offers it. */
export interface DroppedData {
  html?: string;
  uriList?: string;
  text?: string;
}

/**
 * The address of a picture dropped from a page: the first <img> of the dropped HTML, else the
 * first address of the URI list that names a picture, else dropped text that looks like one.
 */
export function droppedPictureAddress(data: DroppedData): string | null {
  if (data.html) {
    const img = new DOMParser().parseFromString(data.html, 'text/html').querySelector('img');
    const src = img?.getAttribute('src');
    if (src) return src;
  }
  const firstUri = (data.uriList ?? '')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .find((line) => line !== '' && !line.startsWith('#'));
  if (firstUri && (PICTURE_EXTENSION.test(firstUri) || firstUri.startsWith('data:image/'))) return firstUri;
  const text = (data.text ?? '').trim();
  if (text.startsWith('http') && (PICTURE_EXTENSION.test(text) || text.includes('images') || text.includes('img'))) {
    return text;
  }
  return null;
}

const TEXT_FILE_ENDINGS = ['.md', '.txt', '.json', '.js', '.ts'];

/** Dropped files the editor takes: pictures, and text that goes in as text. */
export function droppedFileKind(file: { type: string; name: string }): 'image' | 'text' | null {
  if (file.type.startsWith('image/')) return 'image';
  if (file.type.startsWith('text/') || TEXT_FILE_ENDINGS.some((ending) => file.name.endsWith(ending))) return 'text';
  return null;
}

/**
 * A text put in at the caret, separated by one space from a word that ends right before it: the
 * host's inserter takes dictations, and three of them in a row must not run together.
 */
export function separatedFromBefore(before: string, text: string): string {
  return before !== '' && !/\s$/.test(before) && !/^\s/.test(text) ? ` ${text}` : text;
}
