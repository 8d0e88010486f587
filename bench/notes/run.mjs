#!/usr/bin/env node
// The note store with 10,000 notes (about 16 MB of JSON): page figures in chromium, whole figures in
// the real program's web view through its file service. Prints each figure beside its budget, then
// reading and saving a notes file of 10,000 notes and one of 40 MiB beside their floors (the text's
// transport alone, JSON.parse alone, the same bytes written as one text), with the load average.
//   node bench/notes/run.mjs --build build
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
  listsMedianMs: { page: 1, whole: 1, what: 'both lists after a context change, median' },
  listsP99Ms: { page: 3, whole: null, what: 'both lists after a context change, p99' },
  listsMeanMs: { page: 1, whole: 1, what: 'both lists after a context change, mean of 200' },
  listsAfterEditMedianMs: { page: null, whole: null, what: 'both lists of a list just edited, median' },
  updateMedianMs: { page: 2, what: "a keystroke's updateNote, median" },
  savePageThreadMs: { page: 16, whole: 16, what: "a save: the list's texts and size (page thread)" },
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
    const store = await page.evaluate(() => window.PivraNotesBench.runNotesBench(false));
    const files = {};
    for (const [uid, pictureKB] of FILES)
      files[uid] = await page.evaluate(([u, kb]) => window.PivraNotesBench.runFileBench(false, u, kb), [uid, pictureKB]);
    return { ...store, files };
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
    const text = await maker.evaluate(() => window.PivraNotesBench.benchFileText());
    writeFileSync(join(data, 'notes_bench.json'), text);
    for (const [uid, pictureKB] of FILES)
      writeFileSync(join(data, `notes_${uid}.json`), await maker.evaluate((kb) => window.PivraNotesBench.benchFileText(kb), pictureKB));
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
    const store = await call('POST', `/session/${session}/execute/async`, {
      script: 'const done = arguments[arguments.length - 1]; window.PivraNotesBench.runNotesBench(true).then(done, (e) => done({ error: String(e) }));',
      args: [],
    });
    const files = {};
    for (const [uid, pictureKB] of FILES)
      files[uid] = await call('POST', `/session/${session}/execute/async`, {
        script:
          'const done = arguments[arguments.length - 1]; window.PivraNotesBench.runFileBench(true, arguments[0], arguments[1]).then(done, (e) => done({ error: String(e) }));',
        args: [uid, pictureKB],
      });
    return { ...store, files };
  } finally {
    if (session) await call('DELETE', `/session/${session}`).catch(() => {});
    driver.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

// The notes files read and saved whole: 10,000 notes without pictures (about 9 MiB), with 100
// pictures of 60 KB (15 MiB), and with 100 of 300 KB (40 MiB).
const FILES = [
  ['scale9', 0],
  ['scale', 60],
  ['scale40', 300],
];
const FILE_ROWS = [
  ['readMs', 'read: the text through the file service (floor)', null],
  ['readHostStallMs', "  the host's main thread's longest stall", 50],
  ['parseMs', 'read: JSON.parse of it alone (floor)', null],
  ['loadMs', 'read into the page (load to isLoaded)', 300],
  ['saveHoldMs', "save after one change: page thread's hold, median", 16],
  ['saveHoldWorstMs', "  the page thread's longest hold, worst of 7", null],
  ['restHoldMs', "  the same at rest, as long as a save (floor)", null],
  ['saveHostStallMs', "  the host's main thread's longest stall", 50],
  ['restHostStallMs', "  the same at rest, as long as a save (floor)", null],
  ['saveWholeMs', '  the whole save, median', null],
  ['writeFloorMs', 'the same bytes written as one text (floor)', null],
];
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const loadBefore = loadAverage();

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

// Reading and saving whole files; the budget of 300 ms for reading holds for the 10,000 notes
// without pictures.
const sizes = (figures) => FILES.map(([uid]) => figures.files?.[uid]?.fileMB?.toFixed(1) ?? 'n/a').join(' / ');
console.log(`\nNotes files read and saved (MiB: chromium ${sizes(page)}, web view ${sizes(whole)})`);
console.log(
  'figure'.padEnd(48) +
    FILES.map(([uid]) => `chr ${uid}`.padStart(14)).join('') +
    FILES.map(([uid]) => `view ${uid}`.padStart(14)).join('') +
    'budget'.padStart(8),
);
for (const [key, what, limit] of FILE_ROWS) {
  let line = what.padEnd(48);
  for (const figures of [page, whole]) {
    for (const [uid] of FILES) {
      const run = figures.files?.[uid];
      const value = run?.[key];
      const judged = limit !== null && (key !== 'loadMs' || uid === 'scale9') && figures === whole;
      if (typeof value !== 'number') {
        line += (run?.error ? 'error' : 'n/a').padStart(14);
        continue;
      }
      if (judged && value >= limit) over++;
      line += (value.toFixed(1) + (judged && value >= limit ? '!' : ' ')).padStart(14);
    }
  }
  console.log(line + (limit === null ? 'floor' : `<${limit}`).padStart(8));
}
for (const figures of [page, whole])
  for (const [uid] of FILES) if (figures.files?.[uid]?.error) console.log(`${uid}: ${figures.files[uid].error}`);
console.log(`load average: ${loadBefore} before, ${loadAverage()} after`);
console.log(over ? `${over} figure(s) over budget (marked !)` : 'every figure within budget');
