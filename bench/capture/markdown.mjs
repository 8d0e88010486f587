#!/usr/bin/env node
// A 20 KB AI answer from Markdown to the safe HTML of a note, in chromium (budget: 5 ms).
//   node bench/capture/markdown.mjs
import { createServer } from 'node:http';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const web = join(root, 'web');
const { buildModuleScript } = await import(pathToFileURL(join(web, 'tools/module-script.mjs')).href);
const { chromium } = await import(pathToFileURL(join(web, 'node_modules/playwright-core/index.mjs')).href);

const BUDGET_MS = 5;
const ROUNDS = 200;

const script = await buildModuleScript('../bench/capture/markdownBench.ts', 'PivraMarkdownBench');
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage();
  const server = createServer((_request, response) => response.end('<!doctype html><title>bench</title>'));
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  server.close();
  await page.addScriptTag({ content: script });
  const figures = await page.evaluate((rounds) => window.PivraMarkdownBench.runMarkdownBench(rounds), ROUNDS);
  const verdict = figures.medianMs <= BUDGET_MS ? 'ok' : 'OVER';
  console.log('[bench] capture: 20 KB Markdown answer -> safe note HTML in chromium');
  console.log(`  median ${figures.medianMs.toFixed(2)} ms, p95 ${figures.p95Ms.toFixed(2)} ms over ${ROUNDS} rounds` +
    ` (${figures.htmlBytes} bytes of HTML); budget ${BUDGET_MS} ms: ${verdict}`);
  console.log(`  of which the sanitizer alone: median ${figures.sanitizeMedianMs.toFixed(2)} ms`);
} finally {
  await browser.close();
}
