import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { googleIdToken } from '../../stand-ins/auth-stand-in.mjs';
import { launchChromium } from './harness';
import { emitHostEvent, hostCalls, HOSTED_PAGE, openInsideHost, startStandInSite, type StandInSite } from './signInHarness';

// The sign-in flows in chromium, with the page built against the local sign-in stand-in and a
// scripted host.

let site: StandInSite;
let browser: Browser;
let context: BrowserContext;

beforeAll(async () => {
  site = await startStandInSite();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

afterEach(async () => {
  await context?.close();
});

async function open(options: Parameters<typeof openInsideHost>[2] = {}) {
  context ??= await browser.newContext();
  return openInsideHost(context, `${site.url}/`, options);
}

async function newContext() {
  await context?.close();
  context = await browser.newContext();
}

const overlay = (page: Page) => page.locator('#overlay-root').waitFor({ state: 'attached' });

async function signInByEmail(page: Page, email: string, password: string) {
  await page.getByRole('button', { name: 'Continue with Email' }).click();
  await page.getByLabel('Email address').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign In' }).click();
}

const countOf = async (page: Page, cmd: string) => (await hostCalls(page)).filter((c) => c.cmd === cmd).length;

/** Waits until the page has called the host's command `count` times. */
const calledTimes = (page: Page, cmd: string, count: number) =>
  page.waitForFunction(
    ([name, n]) =>
      (window as unknown as { __fakeHost: { calls: Array<{ cmd: string }> } }).__fakeHost.calls.filter((c) => c.cmd === name)
        .length === n,
    [cmd, count] as const,
  );

describe('e-mail', () => {
  it('sign-up keeps the full name, reveals the window and opens the overlay', async () => {
    await newContext();
    const { page, errors } = await open();
    await page.getByRole('heading', { name: 'Sign in to Pivra' }).waitFor();
    await calledTimes(page, 'show_main_window', 1);

    await page.getByRole('button', { name: 'Continue with Email' }).click();
    await page.getByRole('button', { name: "Don't have an account? Sign Up" }).click();
    await page.getByLabel('Full Name').fill('Ada Lovelace');
    await page.getByLabel('Email address').fill('ada@example.com');
    await page.getByLabel('Password').fill('analytical');
    await page.getByRole('button', { name: 'Sign Up' }).click();

    await overlay(page);
    const account = site.auth.accounts().find((a) => a.email === 'ada@example.com');
    expect(account?.displayName).toBe('Ada Lovelace');
    await page.getByRole('status').filter({ hasText: 'Successfully logged in!' }).waitFor();
    // The gate of the new account reveals again, which changes nothing for a visible window.
    await calledTimes(page, 'show_main_window', 2);
    expect(errors).toEqual([]);
  });

  it('a wrong password stays on the e-mail view; each account gets its own stores; signing out returns to the dialog', async () => {
    await newContext();
    site.auth.createAccount({ localId: 'user-a', email: 'a@example.com', password: 'password-a', displayName: 'A' });
    site.auth.createAccount({ localId: 'user-b', email: 'b@example.com', password: 'password-b', displayName: 'B' });
    const { page, errors } = await open();
    await page.evaluate(() => {
      localStorage.setItem('pivra-theme_user-a', 'dark');
      localStorage.setItem('dashboardShortcut_user-a', 'Alt+J');
    });

    await signInByEmail(page, 'a@example.com', 'not-the-password');
    await page.getByRole('alert').filter({ hasText: 'Invalid email or password. Please try again.' }).waitFor();
    expect(await page.getByRole('heading', { name: 'Welcome Back' }).isVisible()).toBe(true);
    expect(await page.getByLabel('Email address').inputValue()).toBe('a@example.com');

    await page.getByLabel('Password').fill('password-a');
    await page.getByRole('button', { name: 'Sign In' }).click();
    await overlay(page);
    await page.getByRole('status').filter({ hasText: 'Successfully logged in!' }).waitFor({ timeout: 3000 });
    expect(await page.evaluate(() => document.documentElement.className)).toBe('dark');

    // Signed out elsewhere (another window of the same profile): the stored session goes away.
    await page.evaluate(
      () =>
        new Promise<void>((resolve, reject) => {
          const request = indexedDB.open('firebaseLocalStorageDb');
          request.onerror = () => reject(request.error);
          request.onsuccess = () => {
            const transaction = request.result.transaction('firebaseLocalStorage', 'readwrite');
            transaction.objectStore('firebaseLocalStorage').clear();
            transaction.oncomplete = () => resolve();
          };
        }),
    );
    await page.getByRole('heading', { name: 'Sign in to Pivra' }).waitFor();
    expect(await page.locator('#overlay-root').count()).toBe(0);

    await signInByEmail(page, 'b@example.com', 'password-b');
    await overlay(page);
    expect(await page.evaluate(() => document.documentElement.className)).toBe('light');
    const stores = await page.evaluate(() => ({
      b: Object.keys(localStorage).filter((k) => k.endsWith('_user-b')).map((k) => localStorage.getItem(k)),
      bShortcut: localStorage.getItem('dashboardShortcut_user-b'),
      aShortcut: localStorage.getItem('dashboardShortcut_user-a'),
    }));
    expect(stores.bShortcut).toBe('Alt+H');
    expect(stores.aShortcut).toBe('Alt+J');
    expect(stores.b).not.toContain('Alt+J');
    expect(errors).toEqual([]);
  });
});

describe('Google, through the hosted page and a pivra://auth link', () => {
  async function startGoogleSignIn(page: Page): Promise<string> {
    await page.getByRole('button', { name: 'Continue with Google' }).click();
    await page.getByText('Authenticating...').waitFor();
    const opened = (await hostCalls(page)).find((c) => c.cmd === 'open_external_url');
    const url = new URL(String(opened?.args.url));
    expect(url.origin + url.pathname).toBe(HOSTED_PAGE);
    return url.searchParams.get('state') ?? '';
  }

  it.each([
    {
      way: 'the deep-link event',
      deliver: (page: Page, link: string) => emitHostEvent(page, 'deep-link://new-url', [link]),
    },
    {
      way: 'a second start',
      deliver: (page: Page, link: string) => emitHostEvent(page, 'single-instance', ['/opt/pivra/pivra', link]),
    },
  ])('arriving by $way signs in and brings the window forward', async ({ deliver }) => {
    await newContext();
    const { page, errors } = await open();
    const state = await startGoogleSignIn(page);
    const token = googleIdToken({ sub: `g-${state.slice(0, 8)}`, email: 'grace@example.com', name: 'Grace Hopper' });

    await deliver(page, `pivra://auth?id_token=${token}&state=${state}`);
    await overlay(page);

    const windowSteps = (await hostCalls(page))
      .filter((c) => c.cmd.startsWith('window.'))
      .map((c) => `${c.cmd}${JSON.stringify(c.args.args)}`);
    expect(windowSteps).toEqual([
      'window.setAlwaysOnTop[false]',
      'window.setAlwaysOnTop[true]',
      'window.show[]',
      'window.unminimize[]',
      'window.setFocus[]',
    ]);
    expect(errors).toEqual([]);
  });

  it('started by its link: the program that comes up signs in from the links queued at launch', async () => {
    await newContext();
    const first = await open();
    const state = await startGoogleSignIn(first.page);
    // The program is closed while the browser sign-in runs; the link then starts it anew.
    await first.page.close();

    const token = googleIdToken({ sub: 'g-cold', email: 'cold@example.com', name: 'Cold Start' });
    const { page, errors } = await open({ launchLinks: [`pivra://auth?id_token=${token}&state=${state}`] });
    await overlay(page);
    expect(await countOf(page, 'consume_pending_deep_links')).toBe(1);
    expect(site.auth.accounts().some((a) => a.email === 'cold@example.com')).toBe(true);
    expect(errors).toEqual([]);
  });

  it('a link nobody asked for is refused and the dialog says so', async () => {
    await newContext();
    const { page } = await open();
    await page.getByRole('heading', { name: 'Sign in to Pivra' }).waitFor();
    const token = googleIdToken({ sub: 'g-intruder', email: 'intruder@example.com', name: 'Intruder' });

    await emitHostEvent(page, 'deep-link://new-url', [`pivra://auth?id_token=${token}&state=made-up-state-value-123`]);

    await page
      .getByRole('alert')
      .filter({ hasText: 'This sign-in link was not requested here, or it has expired. Please sign in again.' })
      .waitFor();
    expect(await page.locator('#overlay-root').count()).toBe(0);
    expect(site.auth.accounts().some((a) => a.email === 'intruder@example.com')).toBe(false);
  });
});
