#!/usr/bin/env node
// Renders the marketing site ahead, after `vite build`: the page shell of dist/index.html with the
// site's markup in its root, written to dist/site.html. The web host serves site.html for every
// path that is not a file; the desktop's embedded /index.html keeps its empty root, so the
// program never parses the site.
import { readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';

const webDir = fileURLToPath(new URL('..', import.meta.url));
const distDir = join(webDir, 'dist');
const renderDir = join(webDir, 'node_modules', '.cache', 'pivra-site-render');
const EMPTY_ROOT = '<div id="root"></div>';

const shell = readFileSync(join(distDir, 'index.html'), 'utf8');
if (!shell.includes(EMPTY_ROOT)) throw new Error(`${distDir}/index.html has no empty ${EMPTY_ROOT}`);

// A server build of the render entry: the page's own modules, with the packages loaded from
// node_modules as they are.
await build({
  root: webDir,
  logLevel: 'warn',
  build: { ssr: 'src/prerender.tsx', outDir: renderDir, emptyOutDir: true, copyPublicDir: false },
});
const { renderSite } = await import(pathToFileURL(join(renderDir, 'prerender.js')).href);
const rendered = await renderSite();
rmSync(renderDir, { recursive: true, force: true });

// The site's chunk is fetched with the entry rather than after it, so hydration need not wait.
const landing = readdirSync(join(distDir, 'assets')).find((name) => /^LandingPage-[\w-]+\.js$/.test(name));
if (!landing) throw new Error('the build has no LandingPage chunk');
const preload = `<link rel="modulepreload" crossorigin href="/assets/${landing}">`;

// React puts the resource hints it found (the logo's preload) ahead of the markup; they belong in
// the head, where the browser acts on them before the body.
const [, hints, markup] = /^((?:<link\b[^>]*>)*)([\s\S]*)$/.exec(rendered);
const head = [...hints.matchAll(/<link\b[^>]*>/g)].map(([link]) => link).concat(preload);
const page = shell
  .replace('</head>', `${head.map((link) => `  ${link}\n`).join('')}  </head>`)
  .replace(EMPTY_ROOT, `<div id="root">${markup}</div>`);
writeFileSync(join(distDir, 'site.html'), page);
console.log(`prerender: dist/site.html (${Math.round(page.length / 1024)} KiB)`);
