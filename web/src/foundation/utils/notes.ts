import type { NoteRecord } from '../types';

/** The note background classes, in the order the pickers show them. */
export const NOTE_COLORS = [
  'bg-white',
  'bg-amber-100',
  'bg-blue-100',
  'bg-emerald-100',
  'bg-rose-100',
  'bg-purple-100',
  'bg-slate-100',
] as const;

export type NoteColor = (typeof NOTE_COLORS)[number];

export function getRandomColor(): NoteColor {
  return NOTE_COLORS[Math.floor(Math.random() * NOTE_COLORS.length)];
}

/** A random version-4 UUID from the web view's cryptographic generator. */
export function generateId(): string {
  return crypto.randomUUID();
}

/**
 * A deep copy that the cloud database accepts: undefined members become null instead of
 * vanishing, and what JSON cannot hold (functions, symbols) is dropped.
 */
export function sanitizeForFirestore<T>(value: T): T {
  return JSON.parse(JSON.stringify(value, (_key, member) => (member === undefined ? null : member)));
}

const DEFAULT_NOTE_WIDTH = 400;
const DEFAULT_NOTE_HEIGHT = 300;

/** A new unbound note; without a position it is centred on the page. */
export function createNewNote(
  x?: number,
  y?: number,
  color?: string,
  size?: { width?: number; height?: number },
): NoteRecord {
  const width = size?.width || DEFAULT_NOTE_WIDTH;
  const height = size?.height || DEFAULT_NOTE_HEIGHT;
  const now = Date.now();
  return {
    id: generateId(),
    title: '',
    content: '',
    x: x ?? window.innerWidth / 2 - width / 2,
    y: y ?? window.innerHeight / 2 - height / 2,
    width,
    height,
    color: color || 'bg-white',
    opacity: 1,
    zIndex: now % 1_000_000,
    contextBinding: { type: 'none', identifier: '' },
    ghostMode: false,
    minimized: false,
    docked: false,
    pinned: false,
    archived: false,
    createdAt: now,
    updatedAt: now,
  };
}

/** Plain text for typing into other applications: Markdown marks removed, bullets kept as "•". */
export function stripMarkdown(text: string | null | undefined): string {
  if (!text) return '';
  return text
    .split('\n')
    .map((line) =>
      line
        .replace(/^#+\s*(.*)$/, '$1')
        .replace(/^\s*[*-]\s+(.*)$/, '• $1')
        .replace(/(\*{2,3}|_{2,3})(.+?)\1/g, '$2')
        .replace(/([*_])(.+?)\1/g, '$2')
        .replace(/^\s*>\s*(.*)$/, '$1')
        .replace(/`([^`]+)`/g, '$1')
        .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1'),
    )
    .join('\n')
    .trim();
}
