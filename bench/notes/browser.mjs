#!/usr/bin/env node
// The notes tab over 10,000 notes, in chromium and in the real program's web view: opening,
// a search keystroke, scrolling the whole grid, and the topics' data. Prints each figure beside
// its budget.
//   node bench/notes/browser.mjs --build build
import { bothFigures, pageBench, printTable } from './pageRun.mjs';

const BUDGETS = [
  ['openToFirstCardsMs', 'open (bento) to first cards painted', (v) => v < 150, '<150'],
  ['searchToPaintMedianMs', 'search keystroke to grid painted, median', (v) => v < 50, '<50'],
  ['searchToPaintP95Ms', 'search keystroke to grid painted, p95', (v) => v < 50, '<50'],
  ['scrollFramesWithinBudgetPct', 'scroll: frames within 16.7 ms (%)', (v) => v >= 95, '>=95'],
  ['scrollWorstFrameMs', 'scroll: worst frame', (v) => v <= 50, '<=50'],
  ['mostCardsMounted', 'most cards mounted while scrolling', () => true, ''],
  ['screensMounted', 'of which screens of cards', (v) => v <= 3, '<=3'],
  ['contextsGroupingMs', 'contexts grouping (lists of 10,000), median', (v) => v < 30, '<30'],
  ['topicClustersMs', 'topic clusters of 10,000, median', (v) => v < 50, '<50'],
  ['graphData150Ms', 'graph data, 150 connected, median', (v) => v < 5, '<5'],
];

const bench = await pageBench('src/testing/notesBrowserBench.tsx', 'PivraNotesBrowserBench', 'runNotesBrowserBench');
const figures = await bothFigures(bench);
for (const run of [figures.page, figures.view]) {
  if (typeof run.mostCardsMounted === 'number') run.screensMounted = run.mostCardsMounted / run.cardsPerScreen;
}
const shown = (run) => (run.page ? `${run.page.width}x${run.page.height} ${run.page.visible ? 'shown' : 'hidden'}` : 'n/a');
const scrolled = (run) => (typeof run.scrolledPct === 'number' ? `${run.scrollFrames} frames, ${run.scrolledPct.toFixed(0)} % of the grid` : 'n/a');
console.log(
  `Notes tab over 10,000 notes (first cards: chromium ${figures.page.firstCards ?? 'n/a'}, web view ${figures.view.firstCards ?? 'n/a'}; ` +
    `scroll: chromium ${scrolled(figures.page)}, web view ${scrolled(figures.view)} within 90 s; ` +
    `page: chromium ${shown(figures.page)}, web view ${shown(figures.view)})`,
);
printTable(BUDGETS, figures);
