// The notes tab's figures for the benchmark (bench/notes/browser.mjs), measured inside a page over
// 10,000 notes: opening, a search keystroke, scrolling the whole grid, the contexts grouping, the
// topic clusters and the graph data. Built into a script and run in chromium and in the real
// program's web view.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { useCallback } from 'react';
import { NotesTab } from '../dashboard/dashboardViews';
import { deriveNoteLists, useDashboardState } from '../dashboard/useDashboardState';
import { ConfirmProvider } from '../foundation/confirm/ConfirmProvider';
import { SettingsProvider } from '../foundation/settings/SettingsProvider';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import type { NoteRecord } from '../foundation/types';
import { UserScopeProvider } from '../foundation/userScope';
import { NoteCard } from '../notes/browser';
import type { NoteConnection } from '../notes/topics/connections';
import { buildBrainGraphData, buildTopicClusters } from '../notes/topics/topicModel';

const COUNT = 10_000;
const APPS = ['chrome.exe', 'code.exe', 'slack.exe', 'Inbox - Mail', 'github.com', 'notion.so', 'figma.exe'];
const WORDS = ['meeting', 'invoice', 'draft', 'release', 'bug', 'design', 'groceries', 'travel', 'standup', 'ideas'];
const VIEW = { width: 1400, height: 900 };

function makeNotes(): NoteRecord[] {
  const now = Date.now();
  return Array.from({ length: COUNT }, (_, i) => ({
    id: `note-${i}`,
    title: `<p>${WORDS[i % WORDS.length]} ${i}</p>`,
    content: `<p>${WORDS[(i * 7) % WORDS.length]} notes about item ${i}, <strong>${'lorem ipsum dolor sit amet '.repeat(6)}</strong></p><ul><li>one</li><li>two</li></ul>`,
    x: 0,
    y: 0,
    width: 400,
    height: 300,
    color: ['bg-white', 'bg-amber-100', 'bg-blue-100'][i % 3],
    opacity: 1,
    zIndex: i,
    contextBinding:
      i % 5 === 0
        ? { type: 'none', identifier: '' }
        : APPS[i % APPS.length].includes('.com') || APPS[i % APPS.length].includes('.so')
          ? { type: 'domain', identifier: APPS[i % APPS.length] }
          : { type: 'process', identifier: APPS[i % APPS.length] },
    ghostMode: false,
    minimized: false,
    docked: false,
    pinned: i % 997 === 0,
    archived: i % 13 === 0,
    createdAt: now - i * 60_000,
    updatedAt: now,
  }));
}

/** Related notes the way the analysis answers: small groups, each note pointing at the others. */
function makeConnections(notes: readonly NoteRecord[], connected: number): NoteConnection[] {
  const connections: NoteConnection[] = [];
  for (let i = 0; i < connected; i++) {
    const group = Math.floor(i / 5) * 5;
    const related = [group, group + 1, group + 2, group + 3, group + 4].filter((j) => j !== i && j < connected).map((j) => notes[j].id);
    connections.push({ noteId: notes[i].id, relatedNoteIds: related, topicName: `Topic ${group / 5}` });
  }
  return connections;
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
function timeMedian(run: () => unknown, times = 15): number {
  const durations: number[] = [];
  for (let i = 0; i < times; i++) {
    const start = performance.now();
    run();
    durations.push(performance.now() - start);
  }
  return median(durations);
}

interface Handle {
  setSearch: (text: string) => void;
  scroller: HTMLElement;
}

function mount(notes: NoteRecord[], holder: HTMLElement, onReady: (handle: Handle) => void): Root {
  function Shell() {
    const state = useDashboardState(notes);
    const renderCard = useCallback(
      (note: NoteRecord, index: number) => (
        <NoteCard
          key={note.id}
          note={note}
          index={index}
          layoutView="bento"
          fontSize="text-base"
          notes={notes}
          noteConnections={[]}
          setEditingNoteId={() => {}}
        />
      ),
      [],
    );
    return (
      <main
        ref={(element) => {
          if (element) onReady({ setSearch: state.setSearch, scroller: element });
        }}
        style={{ width: VIEW.width, height: VIEW.height, overflowY: 'auto', padding: '96px 40px 32px' }}
      >
        <NotesTab state={state} renderNoteCard={renderCard} />
      </main>
    );
  }
  const root = createRoot(holder);
  flushSync(() =>
    root.render(
      <UserScopeProvider uid="bench">
        <SettingsProvider>
          <ThemeProvider>
            <ConfirmProvider>
              <Shell />
            </ConfirmProvider>
          </ThemeProvider>
        </SettingsProvider>
      </UserScopeProvider>,
    ),
  );
  return root;
}

export interface NotesBrowserFigures {
  openToFirstCardsMs: number;
  firstCards: number;
  searchToPaintMedianMs: number;
  searchToPaintP95Ms: number;
  scrollFramesWithinBudgetPct: number;
  scrollWorstFrameMs: number;
  scrollFrames: number;
  /** How much of the grid the scroll went through within its time limit (%). */
  scrolledPct: number;
  mostCardsMounted: number;
  cardsPerScreen: number;
  contextsGroupingMs: number;
  topicClustersMs: number;
  graphData150Ms: number;
  /** The page as it was measured: its size and whether it was shown. */
  page: { width: number; height: number; visible: boolean };
}

/** The longest the scroll goes on: a page that draws slowly still gets to its other figures. */
const SCROLL_LIMIT_MS = 90_000;

declare global {
  interface Window {
    /** Where the bench is, for a runner whose wait ran out. */
    __benchProgress?: string;
  }
}
const progress = (text: string) => {
  window.__benchProgress = text;
};

const cardCount = () => document.querySelectorAll('[data-testid=note-card]').length;

export async function runNotesBrowserBench(): Promise<NotesBrowserFigures> {
  progress('opening');
  const notes = makeNotes();
  const holder = document.createElement('div');
  document.body.append(holder);
  let handle: Handle | undefined;

  // Opening: from the render of the tab to the frame after its first cards were committed.
  await nextFrame();
  const openStart = performance.now();
  const root = mount(notes, holder, (ready) => (handle = ready));
  await nextFrame();
  await nextFrame();
  const openToFirstCardsMs = performance.now() - openStart;
  const firstCards = cardCount();
  if (!handle) throw new Error('the notes tab did not mount');
  const { setSearch, scroller } = handle;

  // Search keystrokes, each to the frame that shows its grid.
  progress('search keystrokes');
  const keystrokes: number[] = [];
  for (const text of ['m', 'me', 'mee', 'meet', 'meeti', 'meetin', 'meeting', 'meetin', 'meeti', 'meet', 'mee', 'me', 'm', '']) {
    await nextFrame();
    const start = performance.now();
    flushSync(() => setSearch(text));
    await nextFrame();
    keystrokes.push(performance.now() - start);
  }
  await new Promise((resolve) => setTimeout(resolve, 800));

  // Scrolling the whole grid at a brisk wheel's pace, frame by frame.
  const frames: number[] = [];
  let mostCardsMounted = 0;
  let last = await nextFrame();
  const step = 400;
  const scrollStart = last;
  while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1 && last - scrollStart < SCROLL_LIMIT_MS) {
    scroller.scrollTop += step;
    const now = await nextFrame();
    frames.push(now - last);
    last = now;
    mostCardsMounted = Math.max(mostCardsMounted, cardCount());
    progress(`scrolling: frame ${frames.length}, ${Math.round(scroller.scrollTop)} of ${scroller.scrollHeight} px`);
  }
  const scrolledPct = (100 * (scroller.scrollTop + scroller.clientHeight)) / scroller.scrollHeight;
  progress('topics');
  const within = frames.filter((ms) => ms <= 16.7 + 0.5).length;
  const columns = Math.max(1, Math.floor((scroller.clientWidth - 80 + 24) / (300 + 24)));
  const cardsPerScreen = columns * Math.ceil(VIEW.height / (256 + 24));
  root.unmount();
  holder.remove();

  const connected = makeConnections(notes, 2_000);
  const graphConnections = makeConnections(notes, 150);
  return {
    openToFirstCardsMs,
    firstCards,
    searchToPaintMedianMs: median(keystrokes),
    searchToPaintP95Ms: percentile(keystrokes, 95),
    scrollFramesWithinBudgetPct: (within / Math.max(frames.length, 1)) * 100,
    scrollWorstFrameMs: Math.max(...frames),
    scrollFrames: frames.length,
    scrolledPct,
    mostCardsMounted,
    cardsPerScreen,
    contextsGroupingMs: timeMedian(() => deriveNoteLists(notes, '', 'all', { start: '', end: '' })),
    topicClustersMs: timeMedian(() => buildTopicClusters(notes, connected)),
    graphData150Ms: timeMedian(() => buildBrainGraphData(notes, graphConnections), 50),
    page: { width: innerWidth, height: innerHeight, visible: document.visibilityState === 'visible' },
  };
}
