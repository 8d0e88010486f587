import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect, it } from 'vitest';
import { launchChromium, serveDist } from './harness';

// The copy of the hosted sign-in page. The vendor's SDK comes from its content network, which
// these tests cannot reach: each test answers those two modules with a small scripted stand-in,
// and the web host's reserved configuration address with a test project.

const SDK = 'https://www.gstatic.com/firebasejs/10.8.0';
const STATE = 'Zm9yLXRoZS10ZXN0cy1vbmx5LTMyLWJ5dGVzLXN0YXRl';

const FAKE_APP = `export function initializeApp(config) { window.__initialized = config; return { config }; }`;
const FAKE_AUTH = `
export function getAuth(app) { return { app }; }
export class GoogleAuthProvider { static credentialFromResult(result) { return result.credential; } }
export async function signInWithPopup() {
  const outcome = window.__popupOutcome.shift();
  if (outcome.error) throw new Error(outcome.error);
  return { credential: { idToken: outcome.idToken } };
}`;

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

/** Opens the page with the popup sign-in answering the given outcomes in turn. */
async function openPage(query: string, outcomes: Array<{ idToken?: string; error?: string }>) {
  context = await browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route(`${SDK}/firebase-app.js`, (route) =>
    route.fulfill({ contentType: 'text/javascript', body: FAKE_APP, headers: { 'Access-Control-Allow-Origin': '*' } }),
  );
  await page.route(`${SDK}/firebase-auth.js`, (route) =>
    route.fulfill({ contentType: 'text/javascript', body: FAKE_AUTH, headers: { 'Access-Control-Allow-Origin': '*' } }),
  );
  await page.route('**/__/firebase/init.json', (route) =>
    route.fulfill({ json: { apiKey: 'test-key', authDomain: 'pivra-test.firebaseapp.com', projectId: 'pivra-test' } }),
  );
  await page.addInitScript((list) => {
    (window as unknown as { __popupOutcome: unknown[] }).__popupOutcome = list;
  }, outcomes);

  // Where the page sends the browser: the pivra:// link never becomes a navigation in a test
  // browser, so the request for it is what is observed.
  const navigations: string[] = [];
  const cdp = await context.newCDPSession(page);
  await cdp.send('Page.enable');
  cdp.on('Page.frameRequestedNavigation', (event) => navigations.push(event.url));

  await page.goto(`${server.url}/auth.html${query}`);
  return { page, errors, navigations };
}

const text = (page: Page, selector: string) => page.locator(selector).evaluate((el) => (el as HTMLElement).innerText);

it('signs in by popup and returns to the program with the token and the same state', async () => {
  const { page, errors, navigations } = await openPage(`?state=${STATE}`, [{ idToken: 'eyJhbGciOi.eyJzdWIiOi.sig' }]);
  expect(await page.title()).toBe('Pivra Authentication');
  expect(await page.getByRole('heading', { name: 'Pivra Authentication' }).isVisible()).toBe(true);
  expect(await text(page, '#message')).toBe('Click the button below to sign in with your Google account.');
  const button = page.getByRole('button', { name: 'Sign in with Google' });
  expect(await button.evaluate((el) => getComputedStyle(el).backgroundColor)).toBe('rgb(66, 133, 244)');

  await button.click();
  await page.getByText('Success! Redirecting...').waitFor();
  await expect.poll(() => navigations).toEqual([`pivra://auth?id_token=eyJhbGciOi.eyJzdWIiOi.sig&state=${STATE}`]);
  expect(await page.evaluate(() => (window as unknown as { __initialized: unknown }).__initialized)).toEqual({
    apiKey: 'test-key',
    authDomain: 'pivra-test.firebaseapp.com',
    projectId: 'pivra-test',
  });

  await page.getByText('You can now close this window and return to Pivra.').waitFor();
  expect(await page.locator('#sign-in').isHidden()).toBe(true);
  expect(errors).toEqual([]);
});

it('a failed sign-in shows the message as text and lets the user try again', async () => {
  const { page, navigations } = await openPage(`?state=${STATE}`, [
    { error: '<img src=x onerror="window.__injected=1">popup closed' },
    { idToken: 'second.try.token' },
  ]);
  await page.getByRole('button', { name: 'Sign in with Google' }).click();

  await page.getByText('Authentication failed: <img src=x onerror="window.__injected=1">popup closed').waitFor();
  expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
  const button = page.getByRole('button', { name: 'Sign in with Google' });
  expect(await button.isEnabled()).toBe(true);

  await button.click();
  await expect.poll(() => navigations).toEqual([`pivra://auth?id_token=second.try.token&state=${STATE}`]);
  expect(await text(page, '#error')).toBe('');
});

it.each(['', '?state=short', '?state=has%20blanks%20and%20more%20than%20twenty'])(
  'opened without a state from the program (%s) it does not offer to sign in',
  async (query) => {
    const { page } = await openPage(query, []);
    await page.getByText('Open this page from the Pivra app to sign in.').waitFor();
    expect(await page.getByRole('button', { name: 'Sign in with Google' }).isDisabled()).toBe(true);
  },
);
