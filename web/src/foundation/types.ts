// Shapes that several web parts share. The notes store owns notes; the foundation only needs to
// create one and to read the fields listed here.

/** What a note is bound to; `identifier` is empty for "none" and "desktop". */
export interface ContextBinding {
  type: 'none' | 'process' | 'window' | 'url' | 'domain' | 'desktop';
  identifier: string;
  /** A picture address: the executable's icon as a PNG data URL, or the site's icon address. */
  icon?: string;
}

/** A file or text snippet attached to a note. */
export interface NoteAttachment {
  id: string;
  name: string;
  /** MIME type; "application/octet-stream" when the file has none. */
  type: string;
  /** Bytes of the stored data. */
  size: number;
  /** A data URL when `isBinary`, else the text itself. */
  data: string;
  isBinary: boolean;
}

/** One note; coordinates and sizes are logical pixels of the overlay page. */
export interface NoteRecord {
  id: string;
  /** Rich text as HTML. */
  title: string;
  content: string;
  x: number;
  y: number;
  width: number;
  height: number;
  color: string;
  opacity: number;
  zIndex: number;
  contextBinding: ContextBinding;
  ghostMode: boolean;
  minimized: boolean;
  docked: boolean;
  pinned: boolean;
  archived: boolean;
  createdAt: number;
  /** Time of the last change of anything but the note's place and size; decides cloud merges. */
  updatedAt: number;
  /** Absent: the note shows in every space. */
  spaceId?: string;
  isHidden?: boolean;
  quickAccess?: boolean;
  /** The cloud holds this version of the note (the server's copy had it at this `updatedAt`). */
  synced?: boolean;
  /** Offset from the bound window's top-left corner, for following the window. */
  relativeX?: number;
  relativeY?: number;
  suggestedBindings?: { domain?: string; url?: string };
  attachments?: NoteAttachment[];
}

/**
 * A change of one note: the fields to lay over it, or a function that makes them from the note as
 * it is when the change lands (null: nothing to change). Work that waits first (files being read,
 * an answer from the host) passes a function, so it never writes back a copy taken before it
 * waited over what changed meanwhile.
 */
export type NotePatch = Partial<NoteRecord> | ((note: NoteRecord) => Partial<NoteRecord> | null);
