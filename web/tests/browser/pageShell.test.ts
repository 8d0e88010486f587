import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { bridgeScript, launchChromium, serveDist } from './harness';
import { openInsideHost, signInThroughLink, startStandInSite, type StandInSite } from './signInHarness';

const BOOT_LINE = /^\[boot\] webview scripts parsed\b.*?(\d+)ms$/;
const MOUNT_LINE = 'Pivra: Mounting App...';
const REVEAL_LINE = /^\[boot\] auth resolved, revealing UI at \d+ms$/;

// Stands in for the object the native shell injects at document start. Runs inside the page, so
// it must not refer to anything outside itself.
function injectFakeHost() {
  const pending = () => Promise.resolve();
  const hostWindow = {
    label: 'main',
    scaleFactor: () => Promise.resolve(1),
    innerPosition: () => Promise.resolve({ x: 0, y: 0 }),
    show: pending,
    unminimize: pending,
    setAlwaysOnTop: pending,
    setFocus: pending,
    close: pending,
  };
  (window as unknown as Record<string, unknown>).__PIVRA_HOST__ = {
    invoke: () => Promise.resolve(null),
    listen: () => Promise.resolve(() => {}),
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
}

interface OpenedPage {
  page: Page;
  console: string[];
  errors: string[];
  requests: string[];
}

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let context: BrowserContext | undefined;

beforeAll(async () => {
  server = await serveDist();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

afterEach(async () => {
  await context?.close();
  context = undefined;
});

async function openPage(path: string, options: { insideHost: boolean }): Promise<OpenedPage> {
  context = await browser.newContext();
  const page = await context.newPage();
  const opened: OpenedPage = { page, console: [], errors: [], requests: [] };
  page.on('console', (message) => opened.console.push(message.text()));
  page.on('pageerror', (error) => opened.errors.push(error.message));
  page.on('request', (request) => opened.requests.push(new URL(request.url()).pathname));
  if (options.insideHost) await page.addInitScript(injectFakeHost);
  await page.goto(server.url + path);
  return opened;
}

function expectBootLines(lines: string[]) {
  const bootIndex = lines.findIndex((line) => BOOT_LINE.test(line));
  expect(bootIndex, `console was: ${JSON.stringify(lines)}`).toBeGreaterThanOrEqual(0);
  expect(lines.indexOf(MOUNT_LINE)).toBeGreaterThan(bootIndex);
  return Number(BOOT_LINE.exec(lines[bootIndex])![1]);
}

it('serves the page shell with the boot marker ahead of every other script', async () => {
  const { page } = await openPage('/', { insideHost: false });
  const shell = await page.evaluate(() => {
    const meta = (selector: string) => document.querySelector<HTMLMetaElement>(selector)?.content ?? null;
    const first = document.scripts[0];
    return {
      lang: document.documentElement.lang,
      charset: document.characterSet,
      cacheControl: meta('meta[http-equiv="Cache-Control"]'),
      pragma: meta('meta[http-equiv="Pragma"]'),
      expires: meta('meta[http-equiv="Expires"]'),
      viewport: meta('meta[name="viewport"]'),
      firstScriptIsInlineClassic: first.src === '' && first.type === '' && first.text.includes('__PIVRA_BOOT_T0__'),
      moduleScripts: document.querySelectorAll('script[type="module"]').length,
      marker: typeof (window as unknown as { __PIVRA_BOOT_T0__?: unknown }).__PIVRA_BOOT_T0__,
    };
  });
  expect(shell).toEqual({
    lang: 'en',
    charset: 'UTF-8',
    cacheControl: 'no-cache, no-store, must-revalidate',
    pragma: 'no-cache',
    expires: '0',
    viewport: 'width=device-width, initial-scale=1.0',
    firstScriptIsInlineClassic: true,
    moduleScripts: 1,
    marker: 'number',
  });
});

describe('outside the host', () => {
  it.each(['/', '/pricing/plans'])('renders the site in the browser at %s', async (path) => {
    const { page, console, errors, requests } = await openPage(path, { insideHost: false });

    const heading = page.getByRole('heading', { name: /^Stop switching\./ });
    await heading.waitFor();
    const background = await page.locator('#root > div').first().evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(background).toBe('rgb(3, 3, 3)');
    expect(await page.locator('#overlay-root').count()).toBe(0);
    expect(requests.some((p) => /^\/assets\/LandingPage-[\w-]+\.js$/.test(p))).toBe(true);
    expectBootLines(console);
    expect(errors).toEqual([]);
  });

  it('the bridge answers its stand-ins in a real page', async () => {
    const { page, console, errors } = await openPage('/', { insideHost: false });
    await page.getByRole('heading', { name: /^Stop switching\./ }).waitFor();
    await page.addScriptTag({ content: await bridgeScript() });

    const answers = await page.evaluate(async () => {
      type Bridge = typeof import('../../src/bridge');
      const bridge = (window as unknown as { PivraBridge: Bridge }).PivraBridge;
      const windows = await bridge.invokeCommand<Array<{ pid: number; hwnd?: number }>>('get_open_windows', {});
      const icon = await bridge.invokeCommand('get_process_icon', { path: 'C:\\a.exe' });
      const shown = await bridge.invokeCommand('show_main_window');
      await bridge.hostFiles.writeTextFile('notes_anonymous.json', '[1]');
      const stop = await bridge.listenEvent('active-context-update', () => {});
      stop();
      return {
        inside: bridge.isInsideHost(),
        pids: windows.map((w) => w.pid),
        anyHwnd: windows.some((w) => 'hwnd' in w),
        icon,
        shownType: typeof shown,
        readBack: await bridge.hostFiles.readTextFile('notes_anonymous.json'),
        stored: localStorage.getItem('mock_fs_notes_anonymous.json'),
        scale: await bridge.getHostWindow().scaleFactor(),
      };
    });

    expect(answers).toEqual({
      inside: false,
      pids: [1001, 1002, 1003, 1004, 1005],
      anyHwnd: false,
      icon: null,
      shownType: 'undefined',
      readBack: '',
      stored: '[1]',
      scale: 1,
    });
    // Only the text part of each mock line: how chromium previews the arguments is its own business.
    const mockLines = console.flatMap((line) => line.match(/^\[Mock\] \w+\("[^"]*"\)/) ?? []);
    expect(mockLines).toEqual([
      '[Mock] invoke("get_open_windows")',
      '[Mock] invoke("get_process_icon")',
      '[Mock] invoke("show_main_window")',
      '[Mock] listen("active-context-update")',
    ]);
    expect(errors).toEqual([]);
  });
});

describe('inside the host, in a build without the cloud configuration', () => {
  it('shows the sign-in dialog for accounts on this device instead of the site, and logs the boot lines in order', async () => {
    const { page, console, errors, requests } = await openPage('/', { insideHost: true });

    await page.getByRole('heading', { name: 'Sign in to Pivra' }).waitFor();
    await page.getByText('Accounts and copies stay on this device.').waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(await page.getByRole('button', { name: 'Continue with Google' }).isDisabled()).toBe(true);
    expect(await page.getByRole('button', { name: 'Continue with Email' }).isEnabled()).toBe(true);
    expect(console.filter((line) => line.startsWith('[boot] cloud: '))).toEqual(['[boot] cloud: device']);
    const body = await page.evaluate(() => {
      const style = getComputedStyle(document.body);
      return { background: style.backgroundColor, overflow: style.overflow };
    });
    expect(body).toEqual({ background: 'rgba(0, 0, 0, 0)', overflow: 'hidden' });
    expect(await page.locator('#overlay-root').count()).toBe(0);
    expect(requests.filter((p) => p.includes('LandingPage'))).toEqual([]);

    await expect.poll(() => console.some((line) => REVEAL_LINE.test(line))).toBe(true);
    const mountIndex = console.indexOf(MOUNT_LINE);
    expect(console.findIndex((line) => REVEAL_LINE.test(line))).toBeGreaterThan(mountIndex);
    expect(expectBootLines(console)).toBeGreaterThan(0);
    expect(errors).toEqual([]);
  });
});

describe('inside the host, signed in (against the local sign-in stand-in)', () => {
  let site: StandInSite;
  beforeAll(async () => {
    site = await startStandInSite();
  });
  afterAll(async () => {
    await site?.close();
  });

  async function openSignedIn() {
    context = await browser.newContext();
    const opened = await openInsideHost(context, `${site.url}/`);
    const requests: string[] = [];
    opened.page.on('request', (request) => requests.push(request.url()));
    // This device has been through the first-run tutorial, which would cover the overlay.
    await opened.page.evaluate(() => localStorage.setItem('pivra-software-initial-onboarding-completed', 'true'));
    await signInThroughLink(opened.page, { sub: 'g-shell', email: 'shell@example.com', name: 'Shell Test' });
    return { ...opened, requests };
  }

  it('renders the overlay root, which lets every click through but for the guide orb', async () => {
    const { page, errors } = await openSignedIn();
    await page.locator('#guide-orb-button').waitFor();
    const styles = await page.evaluate(() => {
      const root = getComputedStyle(document.getElementById('overlay-root')!);
      const box = document.getElementById('overlay-root')!.getBoundingClientRect();
      return {
        pointerEvents: root.pointerEvents,
        // Not fixed: a fixed root is a stacking context of its own, under which no layer of the
        // overlay could order itself against the others. It still covers the whole view.
        position: root.position,
        covers: box.left === 0 && box.top === 0 && box.width === innerWidth && box.height === innerHeight,
        children: Array.from(document.getElementById('overlay-root')!.children).map((child) => child.id),
      };
    });
    expect(styles).toEqual({ pointerEvents: 'none', position: 'absolute', covers: true, children: ['guide-orb-container'] });
    expect(await page.getByRole('heading', { name: 'Pivra' }).count()).toBe(0);
    expect(errors).toEqual([]);
  });

  it('shows a toast sent by any part, in the bundled font and the system theme, without leaving the origin', async () => {
    const { page, errors, requests } = await openSignedIn();
    const pageOrigins = new Set([site.url, site.auth.url]);
    expect(await page.evaluate(() => document.documentElement.className)).toBe('light');

    await page.evaluate(() => {
      window.dispatchEvent(
        new CustomEvent('pivra-toast', { detail: { title: '<b>Saved</b>', message: 'Your note is safe.', type: 'success' } }),
      );
    });
    const card = page.getByRole('status');
    await card.waitFor();
    expect(await card.innerText()).toMatch(/^Saved\n+Your note is safe\.$/);
    // Where the card comes to rest once it has sprung in.
    await page.waitForFunction(() => {
      const box = document.querySelector('[role="status"]')!.getBoundingClientRect();
      return Math.round(box.top) === 16 && Math.round(box.width) === 320;
    });
    const look = await card.evaluate((el) => {
      const style = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      return {
        zone: el.classList.contains('interaction-zone'),
        pointerEvents: style.pointerEvents,
        width: Math.round(box.width),
        top: Math.round(box.top),
        centred: Math.abs(box.left + box.width / 2 - window.innerWidth / 2) <= 1,
        font: style.fontFamily.split(',')[0],
        background: style.backgroundColor,
      };
    });
    expect(look).toEqual({
      zone: true,
      pointerEvents: 'auto',
      width: 320,
      top: 16,
      centred: true,
      font: 'Inter',
      background: 'rgb(248, 250, 252)',
    });
    await page.evaluate(() => document.fonts.ready);
    expect(await page.evaluate(() => document.fonts.check('600 13px Inter'))).toBe(true);
    expect(requests.some((url) => /\/assets\/inter-latin-600-normal-[\w-]+\.woff2$/.test(new URL(url).pathname))).toBe(true);

    // The system's colour scheme is followed at once.
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.className === 'dark');
    expect(await card.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(43, 43, 43)');

    expect(requests.filter((url) => !pageOrigins.has(new URL(url).origin))).toEqual([]);
    expect(errors).toEqual([]);
  });
});
