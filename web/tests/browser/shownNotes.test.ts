import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import corpus from '../fixtures/xss-payloads.json';
import { launchChromium, moduleScript, serveDist } from './harness';

// A note's HTML in every view that shows it outside the editors, in a real page with the
// program's own styles: only there does a class of the page's styles lay an element over the
// whole overlay, and a name make a property of the window.

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let page: Page;
let pageScript: string;

const ESCAPES = corpus.escapes.join('');

beforeAll(async () => {
  [server, browser, pageScript] = await Promise.all([
    serveDist(),
    launchChromium(),
    moduleScript('src/testing/shownNotesPage.tsx', 'PivraShownNotes'),
  ]);
  page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  page.setDefaultTimeout(8000);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function blankPage(): Promise<void> {
  await page.goto(server.url + '/blank-for-shown-notes');
  await page.evaluate(() => {
    document.body.innerHTML = '';
  });
}

/**
 * What of the escapes' own elements took the page's styles or names: a layer fixed to the
 * screen, one larger than the note views, a zone mark, or a window property.
 */
function escapedFromNotes(globals: string[]): string[] {
  const found: string[] = [];
  for (const element of Array.from(document.querySelectorAll('body *'))) {
    const own =
      element.getAttribute('alt')?.startsWith('escape-') ||
      Array.from(element.childNodes).some((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.includes('escape-'));
    if (!own) continue;
    const style = getComputedStyle(element);
    const rect = element.getBoundingClientRect();
    const label = `${element.nodeName} ${element.textContent || element.getAttribute('alt')}`;
    if (style.position === 'fixed' || style.position === 'absolute') found.push(`${label}: ${style.position}`);
    if (rect.width > window.innerWidth / 2 && rect.height > window.innerHeight / 2) found.push(`${label}: covers the page`);
    if (element.matches('.interaction-zone, [data-interaction-zone]')) found.push(`${label}: a zone`);
  }
  for (const name of globals) if (name in window) found.push(`window.${name}`);
  return found;
}

it('shows the escapes as they are when nothing sanitizes them, so the check below can see them', async () => {
  await blankPage();
  const found = await page.evaluate(
    ({ html, globals, check }) => {
      const holder = document.createElement('div');
      holder.innerHTML = html;
      document.body.append(holder);
      return new Function('globals', `return (${check})(globals)`)(globals) as string[];
    },
    { html: ESCAPES, globals: corpus.escapeGlobals, check: escapedFromNotes.toString() },
  );
  expect(found).toContain('DIV escape-cover: fixed');
  expect(found).toContain('window.config');
});

it('keeps every escape inside its note, in the minimized title, the card and the hidden-notes preview', async () => {
  await blankPage();
  await page.addScriptTag({ content: pageScript });
  await page.evaluate((html) => {
    (window as unknown as { PivraShownNotes: { mountShownNotes(html: string): void } }).PivraShownNotes.mountShownNotes(html);
  }, ESCAPES);
  await page.waitForSelector('[data-testid="minimized-title"]');
  await page.click('#hidden-notes-indicator');
  await page.waitForSelector('#hidden-notes-preview');

  const shown = await page.evaluate(() => ({
    title: document.querySelector('[data-testid="minimized-title"]')?.textContent ?? '',
    card: document.querySelector('.note-card-content')?.textContent ?? '',
    preview: document.getElementById('hidden-notes-preview')?.textContent ?? '',
  }));
  // The words stay where each view shows them.
  for (const text of Object.values(shown)) expect(text).toContain('escape-cover');
  const found = await page.evaluate(
    ({ globals, check }) => new Function('globals', `return (${check})(globals)`)(globals) as string[],
    { globals: corpus.escapeGlobals, check: escapedFromNotes.toString() },
  );
  expect(found).toEqual([]);
});
