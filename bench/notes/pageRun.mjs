// Runs a page script's benchmark in chromium and in the real program's web view, with the page's
// own style sheet so that what is measured is laid out and painted as in the program.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const web = join(root, 'web');
const { buildModuleScript } = await import(pathToFileURL(join(web, 'tools/module-script.mjs')).href);
const { chromium } = await import(pathToFileURL(join(web, 'node_modules/playwright-core/index.mjs')).href);

/** The build folder given as --build, else build/. */
export const buildDir = () => resolve(process.argv[process.argv.indexOf('--build') + 1] || join(root, 'build'));

function styleScript() {
  const assets = join(web, 'dist/assets');
  const css = readdirSync(assets)
    .filter((name) => name.startsWith('index-') && name.endsWith('.css'))
    .map((name) => readFileSync(join(assets, name), 'utf8'))
    .join('\n');
  return `const s = document.createElement('style'); s.textContent = ${JSON.stringify(css)}; document.head.append(s);`;
}

/**
 * The page script built from `entry`, as window[globalName]; `run` names the exported function
 * that answers the figures.
 */
export async function pageBench(entry, globalName, run) {
  // The build's compile-time values that the bare module script leaves as names.
  const script = `window.__PIVRA_VERSION__ = 'bench';\n${await buildModuleScript(entry, globalName)}`;
  return { script, style: styleScript(), globalName, run };
}

export async function inChromium({ script, style, globalName, run }) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--no-first-run', '--disable-background-networking', '--window-size=1920,1080'],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    // A page of a local address is a secure context, as the program's own pages are.
    const server = createHttpServer((_request, response) => response.end('<!doctype html><title>bench</title>'));
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    server.close();
    await page.evaluate(style);
    await page.addScriptTag({ content: script });
    return await page.evaluate(([name, fn]) => window[name][fn](), [globalName, run]);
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

export async function inWebView({ script, style, globalName, run }, build = buildDir()) {
  const home = mkdtempSync(join(tmpdir(), 'pivra-page-bench-'));
  const runtime = join(home, 'runtime');
  mkdirSync(join(home, 'data'), { recursive: true });
  mkdirSync(runtime, { mode: 0o700 });
  const port = await freePort();
  const env = { ...process.env, PIVRA_AUTOMATION: '1', PIVRA_DATA_DIR: join(home, 'data'), XDG_RUNTIME_DIR: runtime };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body, seconds = 330) => {
    const response = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(seconds * 1000),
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
      script: `${style}\n${script}\nwindow.${globalName} = ${globalName};`,
      args: [],
    });
    try {
      return await call('POST', `/session/${session}/execute/async`, {
        script: `const done = arguments[arguments.length - 1]; window.${globalName}.${run}().then(done, (e) => done({ error: String(e) }));`,
        args: [],
      });
    } catch (error) {
      // Say where the page was when the wait ran out, and how it was shown.
      const where = await call(
        'POST',
        `/session/${session}/execute/sync`,
        { script: 'return [window.__benchProgress, innerWidth, innerHeight, document.visibilityState]', args: [] },
        20,
      ).catch(() => null);
      const [phase, width, height, visibility] = where ?? [];
      throw new Error(
        `${error} (the page ${where ? `was at "${phase ?? 'its start'}", ${width}x${height}, ${visibility}` : 'did not answer'})`,
      );
    }
  } finally {
    if (session) await call('DELETE', `/session/${session}`).catch(() => {});
    driver.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

/** Both runs; a run that fails gives its error instead of figures. */
export async function bothFigures(bench) {
  const settle = (promise) => promise.catch((error) => ({ error: String(error) }));
  const page = await settle(inChromium(bench));
  const view = await settle(inWebView(bench));
  return { page, view };
}

/** Prints each figure of both runs beside its budget; rows are [key, what, ok, budget]. */
export function printTable(rows, { page, view }) {
  console.log('figure'.padEnd(48) + 'chromium'.padStart(10) + 'web view'.padStart(10) + 'budget'.padStart(8));
  let over = 0;
  for (const [key, what, ok, budget] of rows) {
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
}
