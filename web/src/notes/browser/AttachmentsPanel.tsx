import { AlertTriangle, Download, File as FileIcon, FileCode, FileText, Image as ImageIcon, Paperclip, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useConfirm } from '../../foundation/confirm/ConfirmProvider';
import type { NoteAttachment } from '../../foundation/types';
import { cn } from '../../foundation/utils';
import {
  attachmentsFromFiles,
  downloadAttachment,
  filesFromDrop,
  formatAttachmentSize,
  PAGE_READERS,
  SKIP_NOTICE_MS,
  skipNotice,
  snippetAttachment,
  tileKind,
  type FileReaders,
} from './attachments';

export interface AttachmentsPanelProps {
  attachments: NoteAttachment[];
  onAdd: (attachments: NoteAttachment[]) => void;
  onRemove: (id: string) => void;
  /** How files are read; the page's own readers unless a test gives others. */
  readers?: FileReaders;
}

const TILE_ICONS = { image: ImageIcon, text: FileText, code: FileCode, file: FileIcon };

/** A note's files and snippets: added through the file chooser or by dropping files, folders or text. */
export function AttachmentsPanel({ attachments, onAdd, onRemove, readers = PAGE_READERS }: AttachmentsPanelProps) {
  const { confirm } = useConfirm();
  const [dragging, setDragging] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(noticeTimer.current), []);

  const takeFiles = async (files: File[]) => {
    clearTimeout(noticeTimer.current);
    setNotice(null);
    const { added, skipped } = await attachmentsFromFiles(files, readers);
    if (skipped.length > 0) {
      setNotice(skipNotice(skipped));
      noticeTimer.current = setTimeout(() => setNotice(null), SKIP_NOTICE_MS);
    }
    if (added.length > 0) onAdd(added);
  };

  const drop = async (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const transfer = event.dataTransfer;
    // The plain text must be read before the first wait: the drop's data is gone afterwards.
    const text = transfer.getData('text/plain');
    const files = await filesFromDrop(transfer);
    if (files.length > 0) {
      await takeFiles(files);
      return;
    }
    const snippet = snippetAttachment(text);
    if (snippet) onAdd([snippet]);
  };

  const askRemove = (attachment: NoteAttachment) =>
    confirm({
      title: 'Delete Attachment',
      message: `Are you sure you want to remove "${attachment.name}" from this note?`,
      confirmText: 'Remove',
      confirmStyle: 'danger',
      onConfirm: () => onRemove(attachment.id),
    });

  return (
    <section
      data-testid="attachments-panel"
      className="relative mt-6 rounded-xl border border-pv-border p-4"
      onDragOver={(event) => {
        event.preventDefault();
        setDragging(true);
      }}
      onDragLeave={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setDragging(false);
      }}
      onDrop={(event) => void drop(event)}
    >
      <div className="mb-3 flex items-center justify-between">
        <h4 className="flex items-center gap-2 text-sm font-semibold">
          <Paperclip size={14} aria-hidden="true" />
          {`Attachments (${attachments.length})`}
        </h4>
        <button
          type="button"
          onClick={() => picker.current?.click()}
          className="flex items-center gap-1 rounded-lg border border-pv-border px-2 py-1 text-xs hover:bg-black/5"
        >
          <Plus size={12} aria-hidden="true" /> Add File
        </button>
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          data-testid="attachment-picker"
          onChange={(event) => {
            const files = Array.from(event.target.files ?? []);
            event.target.value = '';
            if (files.length > 0) void takeFiles(files);
          }}
        />
      </div>
      {dragging && (
        <div className="pointer-events-none absolute inset-0 z-10 flex flex-col items-center justify-center rounded-xl border-2 border-dashed border-pv-accent bg-pv-bg/90 text-sm">
          <span className="font-semibold">Drop Files, Folders, or Text here</span>
          <span className="text-xs text-pv-muted">Safe cloud sync cap: max 500KB per file</span>
        </div>
      )}
      {notice && (
        <p role="alert" className="mb-3 flex items-start gap-2 rounded-lg bg-amber-500/10 p-2 text-xs text-amber-700 dark:text-amber-400">
          <AlertTriangle size={14} className="mt-0.5 shrink-0" aria-hidden="true" />
          {notice}
        </p>
      )}
      {attachments.length === 0 ? (
        <div className="flex flex-col items-center gap-1 py-6 text-center text-sm text-pv-muted">
          <span className="font-medium">No attachments yet</span>
          <span className="text-xs">Drag &amp; drop computer folders, files, or snippets here</span>
        </div>
      ) : (
        <ul className="grid grid-cols-2 gap-2 md:grid-cols-3">
          {attachments.map((attachment) => {
            const Icon = TILE_ICONS[tileKind(attachment)];
            return (
              <li key={attachment.id} data-testid="attachment-tile" className="group relative flex items-center gap-2 rounded-lg border border-pv-border p-2">
                <Icon size={18} className="shrink-0 text-pv-muted" aria-hidden="true" />
                <div className="min-w-0 flex-1">
                  <div className="truncate text-xs font-medium" title={attachment.name}>
                    {attachment.name}
                  </div>
                  <div className="text-[10px] text-pv-muted">{formatAttachmentSize(attachment.size)}</div>
                </div>
                <div className={cn('absolute right-1 top-1 hidden gap-1 rounded-md bg-pv-bg/90 group-hover:flex group-focus-within:flex')}>
                  <button type="button" title="Download File" aria-label="Download File" onClick={() => downloadAttachment(attachment)} className="p-1">
                    <Download size={12} />
                  </button>
                  <button type="button" title="Remove Attachment" aria-label="Remove Attachment" onClick={() => askRemove(attachment)} className="p-1 text-red-500">
                    <Trash2 size={12} />
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
