import type { NoteAttachment } from '../../foundation/types';

// Attachments travel inside the note record with the whole list to the cloud copy, so a file is
// held to a cap after pictures are reduced; a dropped text snippet is the user's own typing and
// is kept whole.

export const ATTACHMENT_CAP_BYTES = 500 * 1024;
export const IMAGE_MAX_SIDE = 800;
export const IMAGE_QUALITY = 0.7;
/** How long the notice of skipped files stays. */
export const SKIP_NOTICE_MS = 7_000;

const TEXT_ENDINGS = ['.js', '.ts', '.tsx', '.py', '.json', '.md', '.css', '.html'];
const CODE_ENDINGS = ['.js', '.ts', '.tsx', '.py', '.css', '.html'];

export type FileKind = 'image' | 'text' | 'other';

export function fileKind(file: { name: string; type: string }): FileKind {
  if (file.type.startsWith('image/')) return 'image';
  const name = file.name.toLowerCase();
  if (file.type.startsWith('text/') || TEXT_ENDINGS.some((ending) => name.endsWith(ending))) return 'text';
  return 'other';
}

/** Which icon a tile shows. */
export function tileKind(attachment: NoteAttachment): 'image' | 'text' | 'code' | 'file' {
  const name = attachment.name.toLowerCase();
  if (attachment.type.startsWith('image/')) return 'image';
  if (name.endsWith('.txt')) return 'text';
  if (CODE_ENDINGS.some((ending) => name.endsWith(ending))) return 'code';
  return 'file';
}

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

/** "0 Bytes", "500 Bytes", "1 KB", "1.5 KB", "2.3 MB". */
export function formatAttachmentSize(bytes: number): string {
  if (bytes <= 0) return '0 Bytes';
  const units = ['Bytes', 'KB', 'MB'];
  const power = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), units.length - 1);
  const value = Math.round((bytes / 1024 ** power) * 10) / 10;
  return `${value} ${units[power]}`;
}

/** The size a picture is drawn at: its longer side at most `max`, the other in proportion. */
export function reducedSize(width: number, height: number, max = IMAGE_MAX_SIDE): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= max) return { width, height };
  const scale = max / longer;
  return width >= height
    ? { width: max, height: Math.round(height * scale) }
    : { width: Math.round(width * scale), height: max };
}

/** What reading a file takes; the page's own readers unless a test gives others. */
export interface FileReaders {
  readDataUrl(file: File): Promise<string>;
  readText(file: File): Promise<string>;
  /** The picture re-encoded as JPEG at the reduced size, or the data URL itself when it cannot be. */
  reducePicture(dataUrl: string): Promise<string>;
}

function readWith(read: (reader: FileReader) => void): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ''));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable file'));
    read(reader);
  });
}

/** Re-encodes a picture at the reduced size; keeps the data URL when it does not decode or nothing can draw. */
export function reducePicture(dataUrl: string): Promise<string> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => {
      try {
        const { width, height } = reducedSize(image.naturalWidth, image.naturalHeight);
        if (!width || !height) return resolve(dataUrl);
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        const context = canvas.getContext('2d');
        if (!context) return resolve(dataUrl);
        context.drawImage(image, 0, 0, width, height);
        resolve(canvas.toDataURL('image/jpeg', IMAGE_QUALITY));
      } catch {
        resolve(dataUrl);
      }
    };
    image.onerror = () => resolve(dataUrl);
    image.src = dataUrl;
  });
}

export const PAGE_READERS: FileReaders = {
  readDataUrl: (file) => readWith((reader) => reader.readAsDataURL(file)),
  readText: (file) => readWith((reader) => reader.readAsText(file)),
  reducePicture,
};

export interface FileIntake {
  added: NoteAttachment[];
  /** Names of the files over the cap. */
  skipped: string[];
}

/** The attachments made from files, one file at a time, and the names of those too large to keep. */
export async function attachmentsFromFiles(files: readonly File[], readers: FileReaders = PAGE_READERS): Promise<FileIntake> {
  const added: NoteAttachment[] = [];
  const skipped: string[] = [];
  for (const file of files) {
    try {
      const kind = fileKind(file);
      let data: string;
      let size: number;
      if (kind === 'image') {
        data = await readers.reducePicture(await readers.readDataUrl(file));
        size = data.length;
      } else if (kind === 'text') {
        data = await readers.readText(file);
        size = utf8Length(data);
      } else {
        // Not worth reading what cannot be kept.
        if (file.size > ATTACHMENT_CAP_BYTES) {
          skipped.push(file.name);
          continue;
        }
        data = await readers.readDataUrl(file);
        size = file.size;
      }
      if (size > ATTACHMENT_CAP_BYTES) {
        skipped.push(file.name);
        continue;
      }
      added.push({
        id: crypto.randomUUID(),
        name: file.name,
        type: file.type || 'application/octet-stream',
        size,
        data,
        isBinary: kind !== 'text',
      });
    } catch (error) {
      console.error('Error processing attachment file:', error);
    }
  }
  return { added, skipped };
}

export function skipNotice(skipped: readonly string[]): string {
  return `Skipped ${skipped.length} file(s) exceeding the 500KB cloud-sync safety cap: ${skipped.join(', ')}`;
}

/** A dropped text kept as an attachment, named after its beginning; null for blank text. */
export function snippetAttachment(text: string): NoteAttachment | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const beginning = trimmed.slice(0, 24).replace(/[\r\n]+/g, ' ');
  return {
    id: crypto.randomUUID(),
    name: `Snippet - ${beginning}.txt`,
    type: 'text/plain',
    size: utf8Length(text),
    data: text,
    isBinary: false,
  };
}

// ---- Dropped folders -----------------------------------------------------------------------------

/** The parts of the web view's file-system entries that a drop reads. */
interface DroppedEntry {
  isFile: boolean;
  isDirectory: boolean;
  file?: (success: (file: File) => void, failure?: (error: unknown) => void) => void;
  createReader?: () => {
    readEntries: (success: (entries: DroppedEntry[]) => void, failure?: (error: unknown) => void) => void;
  };
}

function entryFile(entry: DroppedEntry): Promise<File> {
  return new Promise((resolve, reject) => entry.file!(resolve, reject));
}

async function collectEntry(entry: DroppedEntry, into: File[]): Promise<void> {
  if (entry.isFile && entry.file) {
    into.push(await entryFile(entry));
    return;
  }
  if (!entry.isDirectory || !entry.createReader) return;
  const reader = entry.createReader();
  // A listing comes in batches (a hundred at a time in Chromium); an empty batch ends it.
  for (;;) {
    const batch = await new Promise<DroppedEntry[]>((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await collectEntry(child, into);
  }
}

/**
 * The files of a drop: each item as a file-system entry where the web view offers one, so a
 * folder gives every file inside it and its sub-folders, else as a plain file. Entries must be
 * taken before the first wait: the drop's items are emptied once the event is over.
 */
export async function filesFromDrop(transfer: DataTransfer): Promise<File[]> {
  const items = Array.from(transfer.items ?? []).filter((item) => item.kind === 'file');
  const taken = items.map((item) => {
    const entry = (item as DataTransferItem & { webkitGetAsEntry?: () => unknown }).webkitGetAsEntry?.() as
      | DroppedEntry
      | null
      | undefined;
    return entry ? { entry } : { file: item.getAsFile() };
  });
  if (items.length === 0) taken.push(...Array.from(transfer.files ?? []).map((file) => ({ file })));
  const files: File[] = [];
  for (const item of taken) {
    try {
      if ('entry' in item && item.entry) await collectEntry(item.entry, files);
      else if ('file' in item && item.file) files.push(item.file);
    } catch (error) {
      console.error('Error processing attachment file:', error);
    }
  }
  return files;
}

/** Offers an attachment to the web view's downloads under its own name. */
export function downloadAttachment(attachment: NoteAttachment): void {
  const url = attachment.isBinary
    ? attachment.data
    : URL.createObjectURL(new Blob([attachment.data], { type: attachment.type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = attachment.name;
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    if (!attachment.isBinary) setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}
