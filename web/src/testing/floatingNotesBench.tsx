// Floating notes' figures for the benchmark (bench/notes/floating.mjs), measured inside a page: 20 floating notes bound to one window over a
// store of 10,000 notes. Built into a script and run in chromium and in the real program's web view.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { MotionGlobalConfig } from 'motion/react';
import { useMemo, useState } from 'react';
import type { ActiveContext } from '../bridge';
import { ConfirmProvider } from '../foundation/confirm/ConfirmProvider';
import { InteractionProvider } from '../foundation/interaction';
import { SettingsProvider } from '../foundation/settings/SettingsProvider';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import type { NotePatch, NoteRecord } from '../foundation/types';
import { UserScopeProvider } from '../foundation/userScope';
import { selectHiddenContext, selectVisible } from '../notes/selectors';
import { Note } from '../notes/floating/Note';

const STORE_SIZE = 10_000;
const FLOATING = 20;
const TITLE = 'Bench target';

function makeNotes(): NoteRecord[] {
  const notes: NoteRecord[] = [];
  for (let i = 0; i < STORE_SIZE; i++) {
    const floating = i < FLOATING;
    notes.push({
      id: `note-${i}`,
      title: `<p>Note ${i}</p>`,
      content: `<p>Note ${i} holds a paragraph of ordinary text with <strong>bold</strong> words.</p>`,
      x: 40 + (i % 5) * 330,
      y: 40 + Math.floor((i % 20) / 5) * 240,
      width: 300,
      height: 220,
      color: 'bg-white',
      opacity: 1,
      zIndex: i,
      contextBinding: floating ? { type: 'window', identifier: TITLE } : { type: 'process', identifier: `app-${i % 50}` },
      ghostMode: false,
      minimized: false,
      docked: false,
      pinned: false,
      archived: !floating && i % 7 === 0,
      createdAt: i,
      updatedAt: i,
      relativeX: 40 + (i % 5) * 330,
      relativeY: 40 + Math.floor((i % 20) / 5) * 240,
    });
  }
  return notes;
}

const context = (x: number, y: number): ActiveContext => ({
  process: 'bench',
  title: TITLE,
  pid: 1,
  x,
  y,
  width: 1600,
  height: 1000,
  is_minimized: false,
});

interface Controls {
  setContext: (context: ActiveContext) => void;
  writes: Array<{ id: string; patch: Partial<NoteRecord> }>;
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

function mount(): Promise<Controls> {
  return new Promise((resolve) => {
    const writes: Controls['writes'] = [];
    function Shell() {
      const [notes, setNotes] = useState(makeNotes);
      const [active, setActive] = useState<ActiveContext>(() => context(0, 0));
      const visible = useMemo(() => selectVisible(notes, active, false), [notes, active]);
      useMemo(() => selectHiddenContext(notes, active), [notes, active]);
      const update = useMemo(
        () => (id: string, change: NotePatch) => {
          setNotes((list) =>
            list.map((note) => {
              if (note.id !== id) return note;
              const patch = typeof change === 'function' ? change(note) : change;
              if (patch) writes.push({ id, patch });
              return patch ? { ...note, ...patch } : note;
            }),
          );
        },
        [],
      );
      useMemo(() => resolve({ setContext: setActive, writes }), []);
      return (
        <div style={{ position: 'fixed', inset: 0 }}>
          {visible.map((note) => (
            <Note
              key={note.id}
              note={note}
              onUpdate={update}
              onDelete={() => {}}
              onFocus={() => {}}
              activeContext={active}
              onOpenInDashboard={() => {}}
            />
          ))}
        </div>
      );
    }
    const holder = document.createElement('div');
    document.body.append(holder);
    createRoot(holder).render(
      <UserScopeProvider uid="bench">
        <SettingsProvider>
          <ThemeProvider>
            <InteractionProvider>
              <ConfirmProvider>
                <Shell />
              </ConfirmProvider>
            </InteractionProvider>
          </ThemeProvider>
        </SettingsProvider>
      </UserScopeProvider>,
    );
  });
}

export interface FloatingFigures {
  contextEventMedianMs: number;
  contextEventP95Ms: number;
  /** The store's two lists alone over the 10,000 notes, for comparison. */
  listsMedianMs: number;
  dragFramesWithinBudgetPct: number;
  dragWrites: number;
  followStopWritesPerNote: number;
  keystrokeToPaintP95Ms: number;
  floatingNotes: number;
}

/** The notes on the page, once all of them are up. */
export async function mountFloatingNotes(): Promise<Controls> {
  // The springs would keep every frame busy for reasons other than the work measured here.
  MotionGlobalConfig.skipAnimations = true;
  const controls = await mount();
  for (let i = 0; i < 60 && document.querySelectorAll('[data-testid=floating-note]').length < FLOATING; i++) {
    await pause(100);
  }
  await pause(500);
  return controls;
}

/**
 * A bound window moving: one context event every 30 ms; the time the page spends on each, and how
 * many store writes there were when the last event went out.
 */
export async function moveWindow(controls: Controls, steps = 100): Promise<{ times: number[]; writesBeforeStop: number }> {
  const times: number[] = [];
  let writesBeforeStop = 0;
  for (let step = 1; step <= steps; step++) {
    if (step === steps) writesBeforeStop = controls.writes.length;
    const start = performance.now();
    flushSync(() => controls.setContext(context(step * 3, step * 2)));
    times.push(performance.now() - start);
    await pause(30);
  }
  return { times, writesBeforeStop };
}

export async function runFloatingBench(): Promise<FloatingFigures> {
  const controls = await mountFloatingNotes();
  const floatingNotes = document.querySelectorAll('[data-testid=floating-note]').length;
  controls.writes.length = 0;
  const { times, writesBeforeStop } = await moveWindow(controls);
  await pause(400);
  const all = makeNotes();
  const lists: number[] = [];
  for (let step = 1; step <= 50; step++) {
    const start = performance.now();
    selectVisible(all, context(step, step), false);
    selectHiddenContext(all, context(step, step));
    lists.push(performance.now() - start);
  }
  // The writes once the window stopped (a loaded machine can stretch the pauses of the move past
  // the store's delay, which makes stops of its own before the last).
  const followStopWritesPerNote = controls.writes.slice(writesBeforeStop).filter((w) => 'x' in w.patch).length / FLOATING;

  // Dragging one note by its header for 120 frames.
  controls.writes.length = 0;
  const header = document.getElementById('note-header-note-0')!;
  const box = header.getBoundingClientRect();
  header.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: box.left + 20, clientY: box.top + 10 }));
  const frames: number[] = [];
  let last = await nextFrame();
  for (let i = 1; i <= 120; i++) {
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: box.left + 20 + i * 4, clientY: box.top + 10 + i * 2 }));
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
  }
  window.dispatchEvent(new MouseEvent('mouseup'));
  await pause(200);
  const dragWrites = controls.writes.length;
  const within = frames.filter((ms) => ms <= 16.7 + 0.5).length;

  // Keystrokes in one note's editor, from the key to the next painted frame.
  const editor = document.querySelector('#note-note-1 .rich-note-editor .ProseMirror') as HTMLElement;
  editor.focus();
  const selection = window.getSelection();
  selection?.selectAllChildren(editor);
  selection?.collapseToEnd();
  const keys: number[] = [];
  for (let i = 0; i < 100; i++) {
    await nextFrame();
    const start = performance.now();
    document.execCommand('insertText', false, 'a');
    await nextFrame();
    await new Promise((resolve) => setTimeout(resolve, 0));
    keys.push(performance.now() - start);
  }

  return {
    contextEventMedianMs: percentile(times, 50),
    contextEventP95Ms: percentile(times, 95),
    listsMedianMs: percentile(lists, 50),
    dragFramesWithinBudgetPct: (100 * within) / frames.length,
    dragWrites,
    followStopWritesPerNote,
    keystrokeToPaintP95Ms: percentile(keys, 95),
    floatingNotes,
  };
}
