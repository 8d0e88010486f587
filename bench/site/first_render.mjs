#!/usr/bin/env node
// The site's first render in chromium through the web-host stand-in: 20 cold loads of the
// pre-rendered page against 20 of the same page rendered in the browser only. For each: first
// contentful paint, the hero's largest contentful paint, and whether the hero was painted before
// the entry script ran. Goal: pre-rendered median FCP <= 150 ms and at most half the other's.
//   node bench/site/first_render.mjs [--loads 20]
import { join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const web = join(root, 'web');
const loadsArg = process.argv.indexOf('--loads');
const LOADS = loadsArg > 0 ? Number(process.argv[loadsArg + 1]) : 20;

const { chromium } = await import(pathToFileURL(join(web, 'node_modules/playwright-core/index.mjs')).href);
const { runnerImport } = await import(pathToFileURL(join(web, 'node_modules/vite/dist/node/index.js')).href);
const { module: webHost } = await runnerImport(join(web, 'tests/stand-ins/webHost.ts'), {
  configFile: false,
  logLevel: 'silent',
});

const BOOT_LINE = /^\[boot\] webview scripts parsed in (\d+)ms$/;

// Runs in the page before anything else: keeps the paint entries as they come, and the first frame
// in which the hero's heading is drawn with some opacity (its entrance starts transparent, and the
// browser's largest-paint entry may only see it at a later paint of the page's own thread).
function observePaints() {
  const seen = { fcp: null, lcp: [], heroVisible: null };
  window.__sitePaints = seen;
  const probe = (frameTime) => {
    const heading = document.querySelector('header#top h1');
    const block = heading?.closest('.site-enter-text') ?? heading;
    if (block && Number(getComputedStyle(block).opacity) > 0) seen.heroVisible = frameTime;
    else requestAnimationFrame(probe);
  };
  requestAnimationFrame(probe);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) if (entry.name === 'first-contentful-paint') seen.fcp = entry.startTime;
  }).observe({ type: 'paint', buffered: true });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      seen.lcp.push({ time: entry.startTime, inHero: Boolean(entry.element?.closest('header#top')) });
    }
  }).observe({ type: 'largest-contentful-paint', buffered: true });
}

async function oneLoad(browser, url) {
  // A fresh context each time: nothing cached, nothing stored.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    let parsedMs = null;
    page.on('console', (message) => {
      const match = BOOT_LINE.exec(message.text());
      if (match) parsedMs = Number(match[1]);
    });
    await page.addInitScript(observePaints);
    await page.goto(url, { waitUntil: 'load' });
    await page.getByRole('heading', { level: 1, name: /^Stop switching\./ }).waitFor();
    await page.waitForTimeout(1500); // the hero's last paints and the hydration
    const { fcp, lcp, heroVisible, bootT0 } = await page.evaluate(() => ({
      ...window.__sitePaints,
      bootT0: window.__PIVRA_BOOT_T0__,
    }));
    const hero = lcp.filter((entry) => entry.inHero);
    return {
      fcp,
      heroLcp: hero.length ? hero[0].time : null,
      heroVisible,
      entryRan: parsedMs === null ? null : bootT0 + parsedMs,
    };
  } finally {
    await context.close();
  }
}

const median = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  if (!sorted.length) return null;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const p90 = (values) => {
  const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil(sorted.length * 0.9) - 1)] : null;
};
const ms = (value) => (value === null ? '-' : `${value.toFixed(0)} ms`);

const dist = join(web, 'dist');
const hosts = {
  'pre-rendered': await webHost.startWebHost(dist, { page: 'site.html' }),
  'browser only': await webHost.startWebHost(dist, { page: 'index.html' }),
};
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});

const results = {};
try {
  // Warm the browser process itself once; the loads that count are all cold for the page.
  await oneLoad(browser, `${hosts['pre-rendered'].url}/`);
  for (const name of Object.keys(hosts)) results[name] = [];
  // Alternate the two kinds so that a busy moment of the machine weighs on both alike.
  for (let i = 0; i < LOADS; i += 1) {
    for (const [name, host] of Object.entries(hosts)) results[name].push(await oneLoad(browser, `${host.url}/`));
  }
} finally {
  await browser.close();
  await Promise.all(Object.values(hosts).map((host) => host.close()));
}

console.log(`site first render, ${LOADS} cold loads each (chromium, 1280x800, loopback web host)`);
console.log(
  'page           FCP median  FCP p90   hero LCP median  hero LCP p90  hero drawn median  entry ran median' +
    '  hero drawn / its LCP before the entry ran',
);
const summary = {};
const before = (loads, key) =>
  loads.filter((load) => load[key] !== null && load.entryRan !== null && load[key] < load.entryRan).length;
for (const [name, loads] of Object.entries(results)) {
  summary[name] = { fcp: median(loads.map((l) => l.fcp)) };
  console.log(
    `${name.padEnd(14)} ${ms(summary[name].fcp).padStart(10)} ${ms(p90(loads.map((l) => l.fcp))).padStart(8)}` +
      `   ${ms(median(loads.map((l) => l.heroLcp))).padStart(14)} ${ms(p90(loads.map((l) => l.heroLcp))).padStart(13)}` +
      `  ${ms(median(loads.map((l) => l.heroVisible))).padStart(17)} ${ms(median(loads.map((l) => l.entryRan))).padStart(16)}` +
      `  ${before(loads, 'heroVisible')}/${loads.length} / ${before(loads, 'heroLcp')}/${loads.length}`,
  );
}
const pre = summary['pre-rendered'].fcp;
const other = summary['browser only'].fcp;
const within = pre !== null && pre <= 150;
const half = pre !== null && other !== null && pre <= other / 2;
console.log(`goal: pre-rendered median FCP <= 150 ms: ${within ? 'met' : 'MISSED'}; at most half the browser-only one: ${half ? 'met' : 'MISSED'}`);
