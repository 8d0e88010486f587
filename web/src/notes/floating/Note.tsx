import {
  Archive, Droplet, EyeOff, Ghost, Loader2, Maximize2, Mic, Minus, PanelLeftClose, PanelLeftOpen, Palette, Pin, PinOff,
  Square, Trash2,
} from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import type { ActiveContext } from '../../bridge';
import { useConfirm } from '../../foundation/confirm/ConfirmProvider';
import { noteHtmlToText, sanitizeNoteHtml } from '../../foundation/html';
import { useInteraction, useOverlayPosition } from '../../foundation/interaction';
import { useSettings } from '../../foundation/settings/SettingsProvider';
import { useTheme } from '../../foundation/theme/ThemeProvider';
import type { NotePatch, NoteRecord } from '../../foundation/types';
import { useEntrance } from '../../foundation/ui/useEntrance';
import { cn } from '../../foundation/utils';
import { ContextBindingMenu } from '../binding';
import { RichNoteEditor } from '../editor';
import { NOTE_COLORS, noteColorClass, swatchName } from './noteColors';
import { deliverTranscript, type NoteDictation } from './noteDictation';
import { NoteTitleEditor } from './NoteTitleEditor';
import { HEADER_HEIGHT, noteZone } from './placement';
import { useNotePlacement } from './useNotePlacement';
import { noteLayer } from '../../foundation/layers';

export interface NoteProps {
  note: NoteRecord;
  onUpdate: (id: string, patch: NotePatch) => void;
  onDelete: (id: string) => void;
  /** Brings the note to the front. */
  onFocus: (id: string) => void;
  activeContext: ActiveContext | null;
  /** The dictation; without it the note offers none. */
  voice?: NoteDictation;
  onOpenInDashboard: (id: string) => void;
  /** Accepted for the related-notes list, which floating notes do not show. */
  noteConnections?: unknown[];
  allNotes?: NoteRecord[];
}

export const FOOTER_HEIGHT = 36;

const MOVE_SPRING = { type: 'spring', damping: 30, stiffness: 400, mass: 0.5 } as const;
const CHANGE_SPRING = { type: 'spring', damping: 26, stiffness: 340, mass: 0.5 } as const;
const SCALE_SPRING = { type: 'spring', damping: 20, stiffness: 300 } as const;

/** The note's strength: faint in ghost mode, a little less while dragged. */
export function noteOpacity(ghost: boolean, hovered: boolean, dragging: boolean): number {
  if (ghost) return hovered ? 0.9 : 0.2;
  return dragging ? 0.95 : 1;
}

/** Presses inside stay there: they neither drag nor bring the note to the front. */
const keep = (event: ReactMouseEvent) => event.stopPropagation();

function HeaderButton({ label, onPress, children, strong }: { label: string; onPress: () => void; children: ReactNode; strong: boolean }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onMouseDown={keep}
      onClick={onPress}
      className={cn('rounded p-1 hover:bg-black/10 dark:hover:bg-white/10 transition-opacity', strong ? 'opacity-100' : 'opacity-70')}
    >
      {children}
    </button>
  );
}

interface NoteTextProps {
  title: string;
  content: string;
  fontSize: string;
  onTitle: (html: string) => void;
  onContent: (html: string) => void;
  onRegisterInsertText: (insert: (text: string) => void) => void;
  onPress: () => void;
}

/**
 * The title and the editor. They are the costly part of a note and change only with the note's
 * texts, so a note that moves with its window or under the pointer does not draw them again.
 */
const NoteText = memo(function NoteText({ title, content, fontSize, onTitle, onContent, onRegisterInsertText, onPress }: NoteTextProps) {
  return (
    <>
      <NoteTitleEditor className="px-3" title={title} onChange={onTitle} />
      {/* The editor keeps its presses to itself; this one still counts for the note. */}
      <div className="min-h-0 flex-1 overflow-y-auto px-3" onMouseDownCapture={onPress}>
        <RichNoteEditor content={content} fontSize={fontSize} onChange={onContent} onRegisterInsertText={onRegisterInsertText} />
      </div>
    </>
  );
});

/** One note floating on the overlay, with its header, title, editor and footer. */
export const Note = memo(function Note({ note, onUpdate, onDelete, onFocus, activeContext, voice }: NoteProps) {
  const { fontSize, followWindow, defaultNoteOpacity, setDefaultNoteOpacity } = useSettings();
  const { registerZone, unregisterZone, claimInteractionMode } = useInteraction();
  const overlayPosition = useOverlayPosition();
  const { actualTheme } = useTheme();
  const { confirm } = useConfirm();
  const [hovered, setHovered] = useState(false);
  const [popover, setPopover] = useState<'colors' | 'opacity' | null>(null);
  const [dictating, setDictating] = useState(false);
  const insertText = useRef<((text: string) => void) | null>(null);

  const { rect, isDragging, isResizing, startDrag, startResize } = useNotePlacement({
    note,
    activeContext,
    updateNote: onUpdate,
    bringToFront: onFocus,
    followWindow,
    claimInteractionMode,
    overlayPosition,
  });
  const id = note.id;
  const gesture = isDragging || isResizing;

  const { x: zoneX, y: zoneY, width: zoneWidth, height: zoneHeight } = noteZone(rect, note);
  useEffect(() => {
    registerZone(id, { id, x: zoneX, y: zoneY, width: zoneWidth, height: zoneHeight });
  }, [registerZone, id, zoneX, zoneY, zoneWidth, zoneHeight]);
  useEffect(() => () => unregisterZone(id), [unregisterZone, id]);

  // The mark of this note's dictation ends whenever the recording stops.
  const wasRecording = useRef(false);
  useEffect(() => {
    if (wasRecording.current && !voice?.isRecording) setDictating(false);
    wasRecording.current = voice?.isRecording === true;
  }, [voice?.isRecording]);

  const update = useCallback((patch: Partial<NoteRecord>) => onUpdate(id, patch), [onUpdate, id]);
  const setTitle = useCallback((title: string) => update({ title }), [update]);
  const setContent = useCallback((content: string) => update({ content }), [update]);
  // The shell's callbacks may be new at each of its renders; the note's parts keep theirs.
  const callbacks = useRef({ onFocus, onDelete });
  callbacks.current = { onFocus, onDelete };
  const bringForward = useCallback(() => callbacks.current.onFocus(id), [id]);
  const rebind = useCallback(
    (contextBinding: NoteRecord['contextBinding']) => update({ contextBinding, suggestedBindings: undefined }),
    [update],
  );
  // The menu reads only the page address of the context; its place changes at every move.
  const contextUrl = activeContext?.url;
  const menuContext = useMemo(() => activeContext, [contextUrl]);
  const registerInsertText = useCallback((insert: (text: string) => void) => {
    insertText.current = insert;
  }, []);

  const dictate = useCallback(() => {
    if (!voice) return;
    if (dictating && voice.isRecording) {
      voice.stop();
      return;
    }
    if (voice.isRecording || voice.isProcessing) return;
    setDictating(true);
    voice.start((transcript) =>
      // The transcript lands seconds after the recording began: appended to the note as it is then.
      deliverTranscript(transcript, insertText.current, (html) => onUpdate(id, (current) => ({ content: current.content + html }))),
    );
  }, [voice, dictating, onUpdate, id]);

  const askDelete = useCallback(
    () =>
      confirm({
        title: 'Delete Note',
        message: 'Are you sure you want to delete this note? This action cannot be undone.',
        onConfirm: () => callbacks.current.onDelete(id),
      }),
    [confirm, id],
  );

  const dark = actualTheme === 'dark';
  const height = note.minimized ? HEADER_HEIGHT : rect.height;
  const titleText = useMemo(() => noteHtmlToText(note.title), [note.title]);
  const entrance = useEntrance({ opacity: 0, scale: 0.92, filter: 'blur(4px)', x: rect.x, y: rect.y });

  return (
    <motion.div
      id={`note-${id}`}
      data-testid="floating-note"
      className="pointer-events-auto absolute left-0 top-0 flex flex-col rounded-xl border border-pv-border shadow-xl text-pv-text"
      style={{ zIndex: noteLayer(note.zIndex), width: rect.width, height }}
      initial={entrance}
      animate={{
        opacity: noteOpacity(note.ghostMode, hovered, isDragging),
        scale: isDragging ? 1.02 : 1,
        filter: 'blur(0px)',
        x: rect.x,
        y: rect.y,
      }}
      exit={{ opacity: 0, scale: 0.92, filter: 'blur(4px)' }}
      transition={{
        default: CHANGE_SPRING,
        x: gesture ? { duration: 0 } : MOVE_SPRING,
        y: gesture ? { duration: 0 } : MOVE_SPRING,
        opacity: { duration: 0.15 },
        scale: SCALE_SPRING,
      }}
      onMouseDown={(event) => {
        // The header's own press handler brings the note forward as it starts a drag.
        if (!(event.target as Element).closest?.('[data-note-header]')) onFocus(id);
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => {
        setHovered(false);
        setPopover(null);
      }}
    >
      <div className="absolute inset-0 -z-10 rounded-xl bg-pv-bg" style={{ opacity: defaultNoteOpacity }} />
      <div
        className={cn('absolute inset-0 -z-10 rounded-xl', noteColorClass(note.color, dark))}
        style={{ opacity: defaultNoteOpacity }}
      />

      <div
        id={`note-header-${id}`}
        data-note-header
        className={cn('flex shrink-0 cursor-grab items-center gap-1 px-2', note.ghostMode && 'interaction-zone')}
        style={{ height: HEADER_HEIGHT }}
        onMouseDown={startDrag}
      >
        <div className="flex min-w-0 flex-1 items-center gap-2">
          <ContextBindingMenu
            currentBinding={note.contextBinding}
            onSelect={rebind}
            activeContext={menuContext}
            suggestedBindings={note.suggestedBindings}
          />
          {note.minimized && (
            <span className="min-w-0 truncate text-sm font-semibold" data-testid="minimized-title">
              {titleText ? <span className="note-html" dangerouslySetInnerHTML={{ __html: sanitizeNoteHtml(note.title) }} /> : 'Untitled'}
            </span>
          )}
        </div>
        <NoteButtons
          pinned={note.pinned}
          ghostMode={note.ghostMode}
          docked={note.docked}
          minimized={note.minimized}
          strong={hovered}
          update={update}
          onDelete={askDelete}
        />
      </div>

      {!note.minimized && (
        <>
          <div className={cn('flex min-h-0 flex-1 flex-col', note.ghostMode && 'pointer-events-none')}>
            <NoteText
              title={note.title}
              content={note.content}
              fontSize={fontSize}
              onTitle={setTitle}
              onContent={setContent}
              onRegisterInsertText={registerInsertText}
              onPress={bringForward}
            />
            <NoteFooter
              color={note.color}
              strong={hovered}
              popover={popover}
              setPopover={setPopover}
              opacity={defaultNoteOpacity}
              setOpacity={setDefaultNoteOpacity}
              update={update}
              voice={voice}
              dictatingHere={dictating && voice?.isRecording === true}
              onDictate={dictate}
            />
          </div>
          {hovered && (
            <div
              data-testid="resize-grip"
              className="absolute bottom-0 right-0 h-4 w-4 cursor-se-resize"
              onMouseDown={startResize}
            />
          )}
        </>
      )}
    </motion.div>
  );
});

type Update = (patch: Partial<NoteRecord>) => void;

/** The header's buttons; drawn again only when the flags they show or the pointer change. */
const NoteButtons = memo(function NoteButtons({
  pinned,
  ghostMode,
  docked,
  minimized,
  strong,
  update,
  onDelete,
}: {
  pinned: boolean;
  ghostMode: boolean;
  docked: boolean;
  minimized: boolean;
  strong: boolean;
  update: Update;
  onDelete: () => void;
}) {
  return (
    <div className="flex shrink-0 items-center gap-0.5">
      <HeaderButton label="Hide Note" strong={strong} onPress={() => update({ isHidden: true })}>
        <EyeOff size={14} />
      </HeaderButton>
      <HeaderButton label={pinned ? 'Unpin Note' : 'Pin Note'} strong={strong} onPress={() => update({ pinned: !pinned })}>
        {pinned ? <PinOff size={14} /> : <Pin size={14} />}
      </HeaderButton>
      <HeaderButton label="Toggle Ghost Mode" strong={strong} onPress={() => update({ ghostMode: !ghostMode })}>
        <Ghost size={14} />
      </HeaderButton>
      <HeaderButton label={docked ? 'Restore' : 'Dock to side'} strong={strong} onPress={() => update({ docked: !docked })}>
        {docked ? <PanelLeftOpen size={14} /> : <PanelLeftClose size={14} />}
      </HeaderButton>
      <HeaderButton
        label={minimized ? 'Expand' : 'Minimize'}
        strong={strong}
        onPress={() => update({ minimized: !minimized })}
      >
        {minimized ? <Maximize2 size={14} /> : <Minus size={14} />}
      </HeaderButton>
      <HeaderButton label="Archive" strong={strong} onPress={() => update({ archived: true })}>
        <Archive size={14} />
      </HeaderButton>
      <HeaderButton label="Delete" strong={strong} onPress={onDelete}>
        <Trash2 size={14} />
      </HeaderButton>
    </div>
  );
});

/** The footer: colour, transparency and dictation. */
const NoteFooter = memo(function NoteFooter({
  color,
  strong,
  popover,
  setPopover,
  opacity,
  setOpacity,
  update,
  voice,
  dictatingHere,
  onDictate,
}: {
  color: string;
  strong: boolean;
  popover: 'colors' | 'opacity' | null;
  setPopover: (popover: 'colors' | 'opacity' | null) => void;
  opacity: number;
  setOpacity: (value: number) => void;
  update: Update;
  voice?: NoteDictation;
  dictatingHere: boolean;
  onDictate: () => void;
}) {
  return (
    <div
      className={cn('relative flex shrink-0 items-center gap-1 px-2 transition-opacity', strong ? 'opacity-100' : 'opacity-80')}
      style={{ height: FOOTER_HEIGHT }}
      onMouseDown={keep}
    >
      <FooterButton label="Note colour" onPress={() => setPopover(popover === 'colors' ? null : 'colors')}>
        <Palette size={14} />
      </FooterButton>
      <FooterButton label="Transparency" onPress={() => setPopover(popover === 'opacity' ? null : 'opacity')}>
        <Droplet size={14} />
      </FooterButton>
      {voice && (
        <DictationButton voice={voice} here={dictatingHere} onPress={onDictate} />
      )}
      <AnimatePresence>
        {popover === 'colors' && (
          <Popover key="colors">
            <div className="flex gap-1.5">
              {NOTE_COLORS.map((swatch) => (
                <button
                  key={swatch}
                  type="button"
                  title={swatchName(swatch)}
                  aria-label={swatchName(swatch)}
                  aria-pressed={(color || 'bg-white') === swatch}
                  onClick={() => update({ color: swatch })}
                  className={cn(
                    'h-5 w-5 rounded-full border border-black/10',
                    swatch,
                    (color || 'bg-white') === swatch && 'ring-2 ring-pv-accent ring-offset-1',
                  )}
                />
              ))}
            </div>
          </Popover>
        )}
        {popover === 'opacity' && (
          <Popover key="opacity">
            <div className="flex w-40 flex-col gap-1 text-xs">
              <div className="flex justify-between">
                <span>Transparency</span>
                <span>{Math.round(opacity * 100)}%</span>
              </div>
              <input
                type="range"
                aria-label="Transparency"
                min={0.1}
                max={1}
                step={0.05}
                value={opacity}
                onChange={(event) => setOpacity(Number(event.target.value))}
              />
            </div>
          </Popover>
        )}
      </AnimatePresence>
    </div>
  );
});

function FooterButton({ label, onPress, children }: { label: string; onPress: () => void; children: ReactNode }) {
  return (
    <button type="button" title={label} aria-label={label} onClick={onPress} className="rounded p-1 hover:bg-black/10 dark:hover:bg-white/10">
      {children}
    </button>
  );
}

function Popover({ children }: { children: ReactNode }) {
  return (
    <motion.div
      initial={{ opacity: 0, y: 4 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 4 }}
      className="absolute bottom-full left-2 z-10 mb-1 rounded-lg border border-pv-border bg-pv-panel p-2 shadow-lg"
    >
      {children}
    </motion.div>
  );
}

function DictationButton({ voice, here, onPress }: { voice: NoteDictation; here: boolean; onPress: () => void }) {
  const label = here ? 'Stop dictation' : 'Dictate into note';
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      disabled={voice.isProcessing}
      onClick={onPress}
      className={cn('ml-auto rounded p-1 hover:bg-black/10 dark:hover:bg-white/10', here && 'bg-red-500 text-white')}
    >
      {voice.isProcessing ? (
        <Loader2 size={14} className="animate-spin" data-testid="dictation-spinner" />
      ) : here ? (
        <Square size={12} fill="currentColor" />
      ) : (
        <Mic size={14} />
      )}
    </button>
  );
}
