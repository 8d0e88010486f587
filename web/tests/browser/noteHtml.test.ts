import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import corpus from '../fixtures/xss-payloads.json';
import { launchChromium, moduleScript, serveDist } from './harness';

// The shared corpus rendered live in a real page: jsdom runs no script, so only a browser shows
// that nothing the sanitizer lets through can run.

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let page: Page;

type Html = typeof import('../../src/foundation/html');

beforeAll(async () => {
  server = await serveDist();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.url + '/');
  await page.addScriptTag({ content: await moduleScript('src/foundation/html.ts', 'PivraHtml') });
  await page.evaluate(() => {
    const w = window as unknown as { __ran: string[] };
    w.__ran = [];
    window.alert = (message?: unknown) => void w.__ran.push(String(message));
  });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** Puts each HTML into the live page (sanitized or not), gives it time to load and run, and answers what ran. */
async function render(list: string[], sanitize: boolean): Promise<string[]> {
  return page.evaluate(
    async ({ list, sanitize }) => {
      const html = (window as unknown as { PivraHtml: Html }).PivraHtml;
      const w = window as unknown as { __ran: string[] };
      w.__ran = [];
      const root = document.createElement('div');
      document.body.append(root);
      for (const item of list) {
        const holder = document.createElement('div');
        holder.innerHTML = sanitize ? html.sanitizeNoteHtml(item) : item;
        root.append(holder);
      }
      // Pointer and focus handlers get their chance as well; a click on a link would leave the
      // page, and what a link may lead to is checked by the unit tests.
      for (const element of Array.from(root.querySelectorAll('*'))) {
        const types = ['mouseover', 'mouseenter', 'focus', 'change', 'toggle'];
        if (!element.closest('a')) types.push('click');
        for (const type of types) element.dispatchEvent(new Event(type, { bubbles: true }));
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
      root.remove();
      return w.__ran;
    },
    { list, sanitize },
  );
}

it('runs a payload that is not sanitized, so the check below can see one', async () => {
  expect(await render(['<img src=x onerror=alert(1)>'], false)).toEqual(['1']);
});

it('runs none of the corpus once sanitized', async () => {
  expect(await render(corpus.payloads, true)).toEqual([]);
});

it('keeps the editors formatting', async () => {
  const missing = await page.evaluate((cases) => {
    const html = (window as unknown as { PivraHtml: Html }).PivraHtml;
    const lost: string[] = [];
    for (const { html: input, keeps } of cases) {
      const holder = document.createElement('div');
      holder.innerHTML = html.sanitizeNoteHtml(input);
      for (const selector of keeps) if (!holder.querySelector(selector)) lost.push(selector);
    }
    return lost;
  }, corpus.formatting);
  expect(missing).toEqual([]);
});
