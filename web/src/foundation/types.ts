// Shapes that several web parts share. The notes store owns notes; the foundation only needs to
// create one and to read the fields listed here.

/** What a note is bound to; `identifier` is empty for "none" and "desktop". */
export interface ContextBinding {
  type: 'none' | 'process' | 'window' | 'url' | 'domain' | 'desktop';
  identifier: string;
}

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
  isHidden?: boolean;
  createdAt: number;
  updatedAt: number;
  synced?: boolean;
  spaceId?: string;
}
