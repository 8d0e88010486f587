import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { build, preview, type PreviewServer } from 'vite';
import { googleIdToken, startAuthStandIn, type AuthStandIn } from '../../stand-ins/auth-stand-in.mjs';
import { webDir } from './harness';

// The page built the way a local run with the sign-in stand-in builds it, served on 127.0.0.1,
// with the stand-in beside it.

/** The address the dialog sends the user to; the tests read it, nobody loads it. */
export const HOSTED_PAGE = 'https://pivra-stand-in.web.app/auth.html';

export interface StandInSite {
  url: string;
  auth: AuthStandIn;
  close(): Promise<void>;
}

export async function startStandInSite(): Promise<StandInSite> {
  const auth = await startAuthStandIn();
  const outDir = await mkdtemp(join(tmpdir(), 'pivra-standin-'));
  const settings: Record<string, string> = {
    VITE_FIREBASE_API_KEY: 'stand-in-api-key',
    VITE_FIREBASE_AUTH_DOMAIN: 'pivra-stand-in.web.app',
    VITE_FIREBASE_PROJECT_ID: 'pivra-stand-in',
    VITE_FIREBASE_APP_ID: '1:000000000000:web:000000000000000000000a',
    VITE_FIREBASE_AUTH_EMULATOR_URL: auth.url,
    // The database is pointed at the stand-in too, so a signed-in page never reaches the real
    // service: its reads fail at once on this machine instead of waiting on the network.
    VITE_FIRESTORE_EMULATOR_HOST: new URL(auth.url).host,
    VITE_AUTH_PAGE_URL: HOSTED_PAGE,
  };
  // Build settings come from the environment, as they do for a local build.
  const saved = Object.fromEntries(Object.keys(settings).map((key) => [key, process.env[key]]));
  Object.assign(process.env, settings);
  try {
    await build({ root: webDir, mode: 'standin', logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  } finally {
    for (const [key, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[key];
      else process.env[key] = value;
    }
  }
  const server: PreviewServer = await preview({
    configFile: false,
    root: webDir,
    logLevel: 'silent',
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0, strictPort: true, open: false },
  });
  const address = server.httpServer.address();
  if (!address || typeof address === 'string') throw new Error('the static server has no port');
  return {
    url: `http://127.0.0.1:${address.port}`,
    auth,
    async close() {
      await server.close();
      await auth.close();
      await rm(outDir, { recursive: true, force: true });
    },
  };
}

export interface FakeHostOptions {
  /** What consume_pending_deep_links answers the first time: the links that started the program. */
  launchLinks?: string[];
  /** Fixed answers of further commands, by name (JSON values: they cross into the page). */
  answers?: Record<string, unknown>;
}

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

// Stands in for the object the native shell injects at document start. Runs inside the page, so
// it must not refer to anything outside itself. The test reads and drives it through
// window.__fakeHost.
function injectFakeHost(options: FakeHostOptions) {
  const calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const listeners = new Map<string, Set<(event: unknown) => void>>();
  let launchLinks = options.launchLinks ?? [];
  let nextId = 1;
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    consume_pending_deep_links: () => {
      const taken = launchLinks;
      launchLinks = [];
      return taken;
    },
    'plugin:global-shortcut|is_registered': () => false,
  };
  for (const [cmd, answer] of Object.entries(options.answers ?? {})) answers[cmd] = () => answer;
  const invoke = (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    return Promise.resolve(answers[cmd] ? answers[cmd](args) : null);
  };
  const windowCall = (name: string) => (...args: unknown[]) => invoke(`window.${name}`, { args });
  const hostWindow = {
    label: 'main',
    scaleFactor: () => Promise.resolve(1),
    innerPosition: () => Promise.resolve({ x: 0, y: 0 }),
    show: windowCall('show'),
    unminimize: windowCall('unminimize'),
    setAlwaysOnTop: windowCall('setAlwaysOnTop'),
    setFocus: windowCall('setFocus'),
    close: windowCall('close'),
  };
  const pending = () => Promise.resolve();
  const page = window as unknown as Record<string, unknown>;
  page.__PIVRA_HOST__ = {
    invoke,
    listen: (event: string, handler: (event: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return Promise.resolve(() => set.delete(handler));
    },
    currentWindow: () => hostWindow,
    fs: {
      exists: () => Promise.resolve(false),
      mkdir: pending,
      readTextFile: () => Promise.resolve(''),
      writeTextFile: pending,
      BaseDirectory: { AppLocalData: 'AppLocalData' },
    },
    autostart: { enable: pending, disable: pending, isEnabled: () => Promise.resolve(false) },
    shell: { open: pending },
    app: { getVersion: () => Promise.resolve('0.0.0') },
  };
  page.__fakeHost = {
    calls,
    emit(event: string, payload: unknown) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, id: nextId++, payload });
    },
    listening: (event: string) => listeners.get(event)?.size ?? 0,
    answer(cmd: string, value: unknown) {
      answers[cmd] = () => value;
    },
  };
}

export async function openInsideHost(context: BrowserContext, url: string, options: FakeHostOptions = {}) {
  const page = await context.newPage();
  const errors: string[] = [];
  const console: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => console.push(message.text()));
  await page.addInitScript(injectFakeHost, options);
  await page.goto(url);
  return { page, errors, console };
}

export function hostCalls(page: Page): Promise<RecordedCall[]> {
  return page.evaluate(() => (window as unknown as { __fakeHost: { calls: RecordedCall[] } }).__fakeHost.calls);
}

/** From now on the fake host answers `cmd` with `value` (a JSON value). */
export async function setHostAnswer(page: Page, cmd: string, value: unknown): Promise<void> {
  await page.evaluate(
    ([name, answer]) => (window as unknown as { __fakeHost: { answer(c: unknown, v: unknown): void } }).__fakeHost.answer(name, answer),
    [cmd, value] as const,
  );
}

export async function emitHostEvent(page: Page, event: string, payload: unknown): Promise<void> {
  // The page subscribes asynchronously after it mounts; an event sent before that is lost, as it
  // would be from the host.
  await page.waitForFunction(
    (name) => (window as unknown as { __fakeHost: { listening(e: string): number } }).__fakeHost.listening(name) > 0,
    event,
  );
  await page.evaluate(
    ([name, data]) => (window as unknown as { __fakeHost: { emit(e: unknown, p: unknown): void } }).__fakeHost.emit(name, data),
    [event, payload] as const,
  );
}

/**
 * Signs the page in as a Google account the way the program does: the dialog opens the hosted
 * page with a one-time state, and the sign-in link comes back carrying it. Answers the state.
 */
export async function signInThroughLink(page: Page, account: { sub: string; email: string; name: string }) {
  await page.getByRole('button', { name: 'Continue with Google' }).click();
  await page.getByText('Authenticating...').waitFor();
  const opened = (await hostCalls(page)).find((c) => c.cmd === 'open_external_url');
  const url = new URL(String(opened?.args.url));
  const state = url.searchParams.get('state') ?? '';
  await emitHostEvent(page, 'deep-link://new-url', [`pivra://auth?id_token=${googleIdToken(account)}&state=${state}`]);
  await page.locator('#overlay-root').waitFor({ state: 'attached' });
  return { hostedPage: url.origin + url.pathname, state };
}
