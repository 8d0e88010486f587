import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { axeFindings, findingLines } from './axe';
import { launchChromium, moduleScript, serveDist } from './harness';

// The places that show a note, laid out by a real engine with the page's own style sheet.

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let page: Page;
let viewsScript: string;

beforeAll(async () => {
  [server, browser, viewsScript] = await Promise.all([
    serveDist(),
    launchChromium(),
    moduleScript('src/testing/noteViewsPage.tsx', 'PivraNoteViews'),
  ]);
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(15_000);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(content: string, title = ''): Promise<void> {
  await page.goto(server.url + '/blank-for-note-views');
  await page.evaluate(() => {
    localStorage.clear();
    document.body.innerHTML = '';
  });
  await page.addScriptTag({ content: viewsScript });
  await page.evaluate(
    ([html, heading]) =>
      (window as unknown as { PivraNoteViews: { mountNoteViews(c: string, t: string): void } }).PivraNoteViews.mountNoteViews(html, heading),
    [content, title],
  );
}

const LISTS =
  '<ul><li><p>apples</p><ul><li><p>green</p></li></ul></li><li><p>pears</p></li></ul>' +
  '<ol><li><p>first</p></li><li><p>second</p></li></ol>' +
  '<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><label><input type="checkbox"><span></span></label><div><p>call back</p></div></li></ul>';

/** Where a note's body or title is shown, each a selector of the element that holds the HTML. */
const PLACES = {
  'floating note editor': '[data-testid="floating-note"] .rich-note-editor .ProseMirror',
  'notes browser editor': '[role="dialog"] .rich-note-editor .ProseMirror',
  'notes browser card': '#note-card-holder .note-card-content',
  'hidden notes preview': '#hidden-notes-preview [data-testid="hidden-note-card"] .note-html.line-clamp-3',
  'minimized title': '[data-testid="minimized-title"] .note-html',
} as const;

interface ListLook {
  type: string;
  itemDisplay: string;
  /** How far the items' text starts right of the list's own edge: room for the marker. */
  indent: number;
}

function looks(place: string): Promise<Record<string, ListLook | null>> {
  return page.evaluate((selector) => {
    const holder = document.querySelector(selector);
    if (!holder) throw new Error(`nothing at ${selector}`);
    const look = (list: Element | null) => {
      if (!list) return null;
      const item = list.querySelector(':scope > li');
      const listBox = list.getBoundingClientRect();
      const itemBox = item?.getBoundingClientRect();
      return {
        type: getComputedStyle(list).listStyleType,
        itemDisplay: item ? getComputedStyle(item).display : '',
        indent: itemBox ? Math.round(itemBox.left - listBox.left) : 0,
      };
    };
    return {
      bullets: look(holder.querySelector(':scope > ul:not([data-type])')),
      nested: look(holder.querySelector(':scope > ul:not([data-type]) ul')),
      numbers: look(holder.querySelector(':scope > ol')),
      tasks: look(holder.querySelector(':scope > ul[data-type="taskList"]')),
    };
  }, place);
}

describe('a note\'s lists', () => {
  it('show their bullets and numbers wherever the note is shown, and a to-do list its boxes only', async () => {
    await open(LISTS, LISTS);
    await page.locator('#hidden-notes-indicator').click();
    for (const selector of Object.values(PLACES)) await page.locator(selector).first().waitFor();

    for (const [place, selector] of Object.entries(PLACES)) {
      const seen = await looks(selector);
      // A marker needs the room left of the items' text; a to-do list's box sits inside its item.
      const shape = (look: ListLook | null) => look && { type: look.type, itemDisplay: look.itemDisplay, indented: look.indent >= 12 };
      expect({
        place,
        bullets: shape(seen.bullets),
        nested: shape(seen.nested),
        numbers: shape(seen.numbers),
        tasks: shape(seen.tasks),
      }).toEqual({
        place,
        bullets: { type: 'disc', itemDisplay: 'list-item', indented: true },
        nested: { type: 'circle', itemDisplay: 'list-item', indented: true },
        numbers: { type: 'decimal', itemDisplay: 'list-item', indented: true },
        tasks: { type: 'none', itemDisplay: 'flex', indented: false },
      });
    }
  });
});

describe('the hidden notes indicator', () => {
  it('a click where the pointer came to rest opens the preview: the pill grows away from the dot', async () => {
    await open('<p>kept out of sight</p>');
    const indicator = page.locator('#hidden-notes-indicator');
    const box = (await indicator.boundingBox())!;
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await page.mouse.move(at.x, at.y);
    await indicator.getByText('Click to preview').waitFor();
    await page.mouse.click(at.x, at.y);
    await page.locator('#hidden-notes-preview').waitFor();
    expect(await indicator.isVisible()).toBe(true);
  });
});

describe.each(['light', 'dark'] as const)('in the %s theme', (theme) => {
  it('a floating and a minimized note, the notes browser\'s card and editor, and the hidden notes break no accessibility rule', async () => {
    await page.emulateMedia({ colorScheme: theme });
    await open(`<p>Groceries for the weekend</p>${LISTS}`, '<p>Shopping</p>');
    await page.locator('#hidden-notes-indicator').hover();
    await page.locator('#hidden-notes-indicator').getByText('Click to preview').waitFor();
    expect(findingLines(await axeFindings(page, `note views, hidden-notes indicator`))).toEqual([]);
    await page.locator('#hidden-notes-indicator').click();
    await page.locator('#hidden-notes-preview').waitFor();
    expect(findingLines(await axeFindings(page, `note views`))).toEqual([]);
    await page.emulateMedia({ colorScheme: null });
  });
});
