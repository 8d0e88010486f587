import { Archive, ArchiveRestore, Ghost, Link2, Paperclip, Pin, PinOff, PanelLeftClose, PanelLeftOpen, Trash2 } from 'lucide-react';
import { motion } from 'motion/react';
import { memo, useState, type MouseEvent, type ReactNode } from 'react';
import { useConfirm } from '../../foundation/confirm/ConfirmProvider';
import { useTheme } from '../../foundation/theme/ThemeProvider';
import type { NotePatch, NoteRecord } from '../../foundation/types';
import { cn } from '../../foundation/utils';
import type { NoteConnection } from '../topics/connections';
import { cardHtml, entranceDelay, relatedNotesOf, showsSomething } from './cardModel';
import { StaticNoteHtml } from '../StaticNoteHtml';

export interface NoteCardProps {
  note: NoteRecord;
  index: number;
  layoutView: string;
  fontSize: string;
  notes: NoteRecord[];
  noteConnections: NoteConnection[];
  onUpdateNote?: (id: string, patch: NotePatch) => void;
  onDeleteNote?: (id: string) => void;
  setEditingNoteId: (id: string | null) => void;
  onOpenInDashboard?: (id: string) => void;
}

// Every class is written out in full so that the style build finds it.
const HUES: Record<string, { light: string; dark: string }> = {
  'bg-amber-100': { light: 'bg-amber-100 text-amber-950', dark: 'bg-amber-500/20 text-amber-100' },
  'bg-blue-100': { light: 'bg-blue-100 text-blue-950', dark: 'bg-blue-500/20 text-blue-100' },
  'bg-emerald-100': { light: 'bg-emerald-100 text-emerald-950', dark: 'bg-emerald-500/20 text-emerald-100' },
  'bg-rose-100': { light: 'bg-rose-100 text-rose-950', dark: 'bg-rose-500/20 text-rose-100' },
  'bg-purple-100': { light: 'bg-purple-100 text-purple-950', dark: 'bg-purple-500/20 text-purple-100' },
  'bg-slate-100': { light: 'bg-slate-100 text-slate-950', dark: 'bg-slate-500/20 text-slate-100' },
};
const WHITE = { light: 'bg-white text-slate-900', dark: 'bg-white/5 text-zinc-100' };

export function cardColourClass(color: string | undefined, dark: boolean): string {
  const hue = HUES[color ?? ''] ?? WHITE;
  return dark ? hue.dark : hue.light;
}

// The cards that mount in one go enter one after another; a place is handed out per card as it
// is first drawn and the count starts again once that drawing is over.
let batchPlace = 0;
let batchResetQueued = false;
function takeEntrancePlace(): number {
  if (!batchResetQueued) {
    batchResetQueued = true;
    setTimeout(() => {
      batchPlace = 0;
      batchResetQueued = false;
    }, 0);
  }
  return batchPlace++;
}

function ActionButton({ label, onPress, children }: { label: string; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={(event) => {
        event.stopPropagation();
        onPress();
      }}
      className="rounded-md p-1.5 text-current/70 hover:bg-black/10 hover:text-current"
    >
      {children}
    </button>
  );
}

/** One note in the dashboard's grids: its title and text, badges, and actions while the pointer is over it. */
export const NoteCard = memo(function NoteCard({
  note,
  layoutView,
  fontSize,
  notes,
  noteConnections,
  onUpdateNote,
  onDeleteNote,
  setEditingNoteId,
  onOpenInDashboard,
}: NoteCardProps) {
  const { actualTheme } = useTheme();
  const { confirm } = useConfirm();
  const [hovered, setHovered] = useState(false);
  const [connectedOpen, setConnectedOpen] = useState(false);
  const [entrancePlace] = useState(takeEntrancePlace);
  const html = cardHtml(note);
  const related = relatedNotesOf(note.id, notes, noteConnections);
  const attachments = note.attachments ?? [];
  const bento = layoutView === 'bento';
  const update = (patch: Partial<NoteRecord>) => onUpdateNote?.(note.id, patch);
  const stop = (event: MouseEvent) => event.stopPropagation();

  const askDelete = () =>
    confirm({
      title: 'Delete Note',
      message: 'Are you sure you want to delete this note? This action cannot be undone.',
      confirmText: 'Delete',
      onConfirm: () => onDeleteNote?.(note.id),
    });

  return (
    <motion.div
      data-testid="note-card"
      data-note-id={note.id}
      initial={{ opacity: 0, y: 20, scale: 0.95 }}
      animate={{ opacity: 1, y: 0, scale: 1 }}
      whileHover={{ y: -6, scale: 1.02 }}
      transition={{ delay: entranceDelay(entrancePlace) }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onClick={() => setEditingNoteId(note.id)}
      className={cn(
        'group relative flex cursor-pointer flex-col overflow-hidden rounded-2xl border border-black/5 p-5 shadow-sm transition-shadow hover:shadow-xl',
        cardColourClass(note.color, actualTheme === 'dark'),
        bento ? 'h-full' : 'min-h-[12rem]',
      )}
    >
      <div className="mb-2 flex items-center gap-2">
        {html.title && showsSomething(html.title) ? (
          <div className="note-card-title min-w-0 flex-1 truncate font-semibold [&_*]:inline" dangerouslySetInnerHTML={{ __html: html.title }} />
        ) : (
          <div className="min-w-0 flex-1 truncate font-semibold">Untitled Note</div>
        )}
        {note.minimized && <span title="Minimized" aria-label="Minimized" className="h-2 w-2 shrink-0 rounded-full bg-current/50" />}
      </div>
      <div
        className={cn('relative min-h-0 flex-1 overflow-hidden', !bento && 'max-h-[18rem]')}
        style={{
          maskImage: bento
            ? 'linear-gradient(to bottom, black calc(100% - 1.5rem), transparent)'
            : 'linear-gradient(to bottom, black 16rem, transparent 18rem)',
        }}
      >
        {html.content && showsSomething(html.content) ? (
          <StaticNoteHtml className={cn('note-card-content break-words', fontSize)} html={html.content} />
        ) : (
          <div className={cn('italic text-pv-muted', fontSize)}>No content</div>
        )}
      </div>
      <div className="mt-2 flex min-h-8 items-center gap-2 text-xs" onClick={stop}>
        {attachments.length > 0 && (
          <span title={`${attachments.length} attachments`} className="flex items-center gap-1 rounded-full bg-black/5 px-2 py-0.5">
            <Paperclip size={12} aria-hidden="true" />
            {attachments.length}
          </span>
        )}
        {related.length > 0 && (
          <span className="relative">
            <button
              type="button"
              title={related.map((entry) => entry.title || 'Untitled Note').join('\n')}
              aria-label={`${related.length} connected notes`}
              onClick={() => setConnectedOpen((open) => !open)}
              className="flex items-center gap-1 rounded-full bg-black/5 px-2 py-0.5"
            >
              <Link2 size={12} aria-hidden="true" />
              {related.length}
            </button>
            {connectedOpen && (
              <div role="dialog" aria-label="Connected Notes" className="absolute bottom-full left-0 z-30 mb-2 w-56 rounded-xl border border-pv-border bg-pv-panel p-2 text-pv-text shadow-xl">
                <div className="mb-1 px-1 text-xs font-semibold text-pv-muted">Connected Notes</div>
                {related.map((entry) => (
                  <button
                    key={entry.id}
                    type="button"
                    onClick={() => {
                      setConnectedOpen(false);
                      onOpenInDashboard?.(entry.id);
                    }}
                    className="block w-full truncate rounded-md px-2 py-1 text-left hover:bg-black/5"
                  >
                    {entry.title || 'Untitled Note'}
                  </button>
                ))}
              </div>
            )}
          </span>
        )}
        {hovered && (
          <div className="ml-auto flex items-center gap-0.5" data-testid="card-actions">
            <ActionButton label={note.docked ? 'Undock' : 'Dock Note'} onPress={() => update({ docked: !note.docked })}>
              {note.docked ? <PanelLeftOpen size={14} /> : <PanelLeftClose size={14} />}
            </ActionButton>
            <ActionButton label="Toggle Ghost Mode" onPress={() => update({ ghostMode: !note.ghostMode })}>
              <Ghost size={14} />
            </ActionButton>
            <ActionButton label={note.pinned ? 'Unpin' : 'Pin'} onPress={() => update({ pinned: !note.pinned })}>
              {note.pinned ? <PinOff size={14} /> : <Pin size={14} />}
            </ActionButton>
            <ActionButton label={note.archived ? 'Unarchive' : 'Archive'} onPress={() => update({ archived: !note.archived })}>
              {note.archived ? <ArchiveRestore size={14} /> : <Archive size={14} />}
            </ActionButton>
            <ActionButton label="Delete" onPress={askDelete}>
              <Trash2 size={14} />
            </ActionButton>
          </div>
        )}
      </div>
    </motion.div>
  );
});
