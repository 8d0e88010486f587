#!/usr/bin/env node
// Floating notes: 20 notes bound to one window over a store of 10,000, in chromium and in the real
// program's web view. Prints each figure beside its budget.
//   node bench/notes/floating.mjs --build build
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const web = join(root, 'web');
const build = resolve(process.argv[process.argv.indexOf('--build') + 1] || join(root, 'build'));
const { buildModuleScript } = await import(pathToFileURL(join(web, 'tools/module-script.mjs')).href);
const { chromium } = await import(pathToFileURL(join(web, 'node_modules/playwright-core/index.mjs')).href);

const script = await buildModuleScript('src/testing/floatingNotesBench.tsx', 'PivraFloatingBench');
// The page's own style sheet, so that the notes are laid out and painted as in the program.
const assets = join(web, 'dist/assets');
const css = readdirSync(assets)
  .filter((name) => name.startsWith('index-') && name.endsWith('.css'))
  .map((name) => readFileSync(join(assets, name), 'utf8'))
  .join('\n');
const STYLE = `const s = document.createElement('style'); s.textContent = ${JSON.stringify(css)}; document.head.append(s);`;

const BUDGETS = [
  ['contextEventMedianMs', 'page time per context event, median', (v) => v < 4, '<4'],
  ['contextEventP95Ms', 'page time per context event, p95', (v) => v < 4, '<4'],
  ['listsMedianMs', "of which the store's lists, median", () => true, ''],
  ['dragFramesWithinBudgetPct', 'drag: frames within 16.7 ms (%)', (v) => v >= 95, '>=95'],
  ['dragWrites', 'store writes per drag', (v) => v === 1, '=1'],
  ['followStopWritesPerNote', 'store writes per note per stop of following', (v) => v === 1, '=1'],
  ['keystrokeToPaintP95Ms', 'keystroke to paint, p95', (v) => v < 16, '<16'],
];

async function chromiumFigures() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking', '--window-size=1920,1080'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    const server = createHttpServer((_request, response) => response.end('<!doctype html><title>bench</title>'));
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    server.close();
    await page.evaluate(STYLE);
    await page.addScriptTag({ content: script });
    return await page.evaluate(() => window.PivraFloatingBench.runFloatingBench());
  } finally {
    await browser.close();
  }
}

function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function webViewFigures() {
  const home = mkdtempSync(join(tmpdir(), 'pivra-floating-bench-'));
  const runtime = join(home, 'runtime');
  mkdirSync(join(home, 'data'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const port = await freePort();
  const env = { ...process.env, PIVRA_AUTOMATION: '1', PIVRA_DATA_DIR: join(home, 'data'), XDG_RUNTIME_DIR: runtime };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(answer).slice(0, 300)}`);
    return answer.value;
  };
  let session;
  try {
    for (let i = 0; i < 100; i++) {
      try {
        await call('GET', '/status');
        break;
      } catch {
        await new Promise((r) => setTimeout(r, 50));
      }
    }
    const caps = { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: join(build, 'pivra_test_host'), args: [] } } } };
    session = (await call('POST', '/session', caps)).sessionId;
    await call('POST', `/session/${session}/timeouts`, { script: 300_000 });
    for (let i = 0; i < 300; i++) {
      const state = await call('POST', `/session/${session}/execute/sync`, { script: 'return document.readyState', args: [] });
      if (state === 'complete') break;
      await new Promise((r) => setTimeout(r, 100));
    }
    await call('POST', `/session/${session}/execute/sync`, {
      script: `${STYLE}\n${script}\nwindow.PivraFloatingBench = PivraFloatingBench;`,
      args: [],
    });
    return await call('POST', `/session/${session}/execute/async`, {
      script: 'const done = arguments[arguments.length - 1]; window.PivraFloatingBench.runFloatingBench().then(done, (e) => done({ error: String(e) }));',
      args: [],
    });
  } finally {
    if (session) await call('DELETE', `/session/${session}`).catch(() => {});
    driver.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

let page;
try {
  page = await chromiumFigures();
} catch (error) {
  page = { error: String(error) };
}
let view;
try {
  view = await webViewFigures();
} catch (error) {
  view = { error: String(error) };
}

console.log(`Floating notes: 20 floating of 10,000 (notes shown: chromium ${page.floatingNotes ?? 'n/a'}, web view ${view.floatingNotes ?? 'n/a'})`);
console.log('figure'.padEnd(48) + 'chromium'.padStart(10) + 'web view'.padStart(10) + 'budget'.padStart(8));
let over = 0;
for (const [key, what, ok, budget] of BUDGETS) {
  const cell = (value) => {
    if (typeof value !== 'number') return 'n/a'.padStart(10);
    if (!ok(value)) over++;
    return (value.toFixed(2) + (ok(value) ? ' ' : '!')).padStart(10);
  };
  console.log(what.padEnd(48) + cell(page[key]) + cell(view[key]) + budget.padStart(8));
}
if (page.error) console.log(`chromium: ${page.error}`);
if (view.error) console.log(`web view: ${view.error}`);
console.log(over ? `${over} figure(s) over budget (marked !)` : 'every figure within budget');
