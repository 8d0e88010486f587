#!/usr/bin/env node
// Floating notes: 20 notes bound to one window over a store of 10,000, in chromium and in the real
// program's web view. Prints each figure beside its budget.
//   node bench/notes/floating.mjs --build build
import { bothFigures, pageBench, printTable } from './pageRun.mjs';

const BUDGETS = [
  ['contextEventMedianMs', 'page time per context event, median', (v) => v < 4, '<4'],
  ['contextEventP95Ms', 'page time per context event, p95', (v) => v < 4, '<4'],
  ['listsMedianMs', "of which the store's lists, median", () => true, ''],
  ['dragFramesWithinBudgetPct', 'drag: frames within 16.7 ms (%)', (v) => v >= 95, '>=95'],
  ['dragWrites', 'store writes per drag', (v) => v === 1, '=1'],
  ['followStopWritesPerNote', 'store writes per note per stop of following', (v) => v === 1, '=1'],
  // The bench's own shell draws every note again for each key, as the program did before its views
  // waited for a pause in the typing: bench/notes/keystroke.py times a key in the program itself.
  ['keystrokeToPaintP95Ms', 'keystroke to paint (shell redrawn per key), p95', (v) => v < 16, '<16'],
];

const bench = await pageBench('src/testing/floatingNotesBench.tsx', 'PivraFloatingBench', 'runFloatingBench');
const figures = await bothFigures(bench);
console.log(
  `Floating notes: 20 floating of 10,000 (notes shown: chromium ${figures.page.floatingNotes ?? 'n/a'}, web view ${figures.view.floatingNotes ?? 'n/a'})`,
);
printTable(BUDGETS, figures);
