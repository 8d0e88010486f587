import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser } from 'playwright-core';
import { preview, type PreviewServer } from 'vite';
import { buildModuleScript } from '../../tools/module-script.mjs';

export const webDir = fileURLToPath(new URL('../..', import.meta.url));
const distDir = `${webDir}dist`;

export const CHROMIUM_PATH = '/usr/bin/chromium';

// Without the background-networking flags chromium keeps trying hosts this machine cannot reach.
const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Debian's chromium; playwright gives every launch a fresh, temporary user-data-dir. */
export function launchChromium(): Promise<Browser> {
  if (!existsSync(CHROMIUM_PATH)) throw new Error(`chromium not found at ${CHROMIUM_PATH}`);
  return chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: CHROMIUM_ARGS });
}

/**
 * Serves the built dist on 127.0.0.1; any path that is not a file gets /index.html, as the host's
 * asset protocol does.
 */
export async function serveDist(): Promise<{ url: string; close: () => Promise<void> }> {
  if (!existsSync(`${distDir}/index.html`)) {
    throw new Error(`${distDir}/index.html is missing: run "npm run build" first`);
  }
  const server: PreviewServer = await preview({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    build: { outDir: 'dist' },
    preview: { host: '127.0.0.1', port: 0, strictPort: true, open: false },
  });
  const address = server.httpServer.address();
  if (!address || typeof address === 'string') throw new Error('the static server has no port');
  return { url: `http://127.0.0.1:${address.port}`, close: () => server.close() };
}

/**
 * A module of src as a classic script that puts its exports on window[globalName], so a test can
 * call it inside a real page of the served origin.
 */
export function moduleScript(entry: string, globalName: string): Promise<string> {
  return buildModuleScript(entry, globalName);
}

/** The bridge on window.PivraBridge. */
export function bridgeScript(): Promise<string> {
  return moduleScript('src/bridge/index.ts', 'PivraBridge');
}
