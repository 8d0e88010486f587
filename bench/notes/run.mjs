#!/usr/bin/env node
// The note store with 10,000 notes (about 16 MB of JSON): page figures in chromium, whole figures in
// the real program's web view through its file service. Prints each figure beside its budget.
//   node bench/notes/run.mjs --build build
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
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

const script = await buildModuleScript('../bench/notes/notesBench.ts', 'PivraNotesBench');

const BUDGETS = {
  loadMs: { page: 120, whole: 300, what: 'load to isLoaded' },
  listsMedianMs: { page: 1, what: 'both lists after a context change, median' },
  listsP99Ms: { page: 3, what: 'both lists after a context change, p99' },
  updateMedianMs: { page: 2, what: "a keystroke's updateNote, median" },
  savePageThreadMs: { page: 80, what: 'a save: page thread (text and size check)' },
  saveWholeMs: { whole: 250, what: 'a save: until the file is renamed' },
  merge2000Ms: { page: 25, what: 'taking in a 2,000-note server copy' },
  merge10000Ms: { page: null, what: 'taking in a 10,000-note server copy' },
  readRemote10000Ms: { page: null, what: '  of which reading the copy' },
};

async function pageFigures() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  try {
    const page = await browser.newPage();
    // A page of a local address is a secure context, as the program's own pages are.
    const server = createHttpServer((_request, response) => response.end('<!doctype html><title>bench</title>'));
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    server.close();
    await page.addScriptTag({ content: script });
    return await page.evaluate(() => window.PivraNotesBench.runNotesBench(false));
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

async function wholeFigures() {
  const home = mkdtempSync(join(tmpdir(), 'pivra-notes-bench-'));
  const data = join(home, 'data');
  const runtime = join(home, 'runtime');
  mkdirSync(data, { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const port = await freePort();
  const env = { ...process.env, PIVRA_AUTOMATION: '1', PIVRA_DATA_DIR: data, XDG_RUNTIME_DIR: runtime };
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
    // The notes file is made in a page of its own, so both runs load the same notes.
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
    const maker = await browser.newPage();
    await maker.addScriptTag({ content: script });
    writeFileSync(join(data, 'notes_bench.json'), await maker.evaluate(() => window.PivraNotesBench.benchFileText()));
    await browser.close();

    const caps = { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: join(build, 'pivra_test_host'), args: [] } } } };
    session = (await call('POST', '/session', caps)).sessionId;
    // Loading and saving 16 MB through the command channel can take a while on a busy machine.
    await call('POST', `/session/${session}/timeouts`, { script: 300_000 });
    for (let i = 0; i < 300; i++) {
      const state = await call('POST', `/session/${session}/execute/sync`, { script: 'return document.readyState', args: [] });
      if (state === 'complete') break;
      await new Promise((r) => setTimeout(r, 100));
    }
    await call('POST', `/session/${session}/execute/sync`, { script: `${script}\nwindow.PivraNotesBench = PivraNotesBench;`, args: [] });
    return await call('POST', `/session/${session}/execute/async`, {
      script: 'const done = arguments[arguments.length - 1]; window.PivraNotesBench.runNotesBench(true).then(done, (e) => done({ error: String(e) }));',
      args: [],
    });
  } finally {
    if (session) await call('DELETE', `/session/${session}`).catch(() => {});
    driver.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

const page = await pageFigures();
let whole;
try {
  whole = await wholeFigures();
} catch (error) {
  whole = { error: String(error) };
}

console.log(`Note store, 10,000 notes (${page.jsonMB.toFixed(1)} MB of JSON)`);
console.log('figure'.padEnd(48) + 'page ms'.padStart(10) + 'budget'.padStart(8) + 'whole ms'.padStart(10) + 'budget'.padStart(8));
let over = 0;
for (const [key, budget] of Object.entries(BUDGETS)) {
  const cell = (value, limit) => {
    if (limit === undefined) return [''.padStart(10), ''.padStart(8)];
    // Figures without a budget of their own, shown beside those with one.
    if (limit === null) return [(typeof value === 'number' ? value.toFixed(2) + ' ' : 'n/a').padStart(10), '-'.padStart(8)];
    if (typeof value !== 'number') return ['n/a'.padStart(10), `<${limit}`.padStart(8)];
    if (value >= limit) over++;
    return [(value.toFixed(2) + (value >= limit ? '!' : ' ')).padStart(10), `<${limit}`.padStart(8)];
  };
  const [pageValue, pageLimit] = cell(page[key], budget.page);
  const [wholeValue, wholeLimit] = cell(whole[key], budget.whole);
  console.log(budget.what.padEnd(48) + pageValue + pageLimit + wholeValue + wholeLimit);
}
if (whole.error) console.log(`whole figures: ${whole.error}`);
console.log(over ? `${over} figure(s) over budget (marked !)` : 'every figure within budget');
