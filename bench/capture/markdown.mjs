#!/usr/bin/env node
// A 20 KB AI answer from Markdown to the safe HTML of a note, in chromium (budget: 5 ms).
//   node bench/capture/markdown.mjs
import { inChromium, pageBench } from '../notes/pageRun.mjs';

const BUDGET_MS = 5;

const figures = await inChromium(await pageBench('../bench/capture/markdownBench.ts', 'PivraMarkdownBench', 'runMarkdownBench'));
const verdict = figures.medianMs <= BUDGET_MS ? 'ok' : 'OVER';
console.log('[bench] capture: 20 KB Markdown answer -> safe note HTML in chromium');
console.log(`  median ${figures.medianMs.toFixed(2)} ms, p95 ${figures.p95Ms.toFixed(2)} ms over ${figures.rounds} rounds` +
  ` (${figures.htmlBytes} bytes of HTML); budget ${BUDGET_MS} ms: ${verdict}`);
console.log(`  of which rendering the Markdown: median ${figures.renderMedianMs.toFixed(2)} ms; ` +
  `sanitising the rendered answer: median ${figures.sanitizeMedianMs.toFixed(2)} ms`);
