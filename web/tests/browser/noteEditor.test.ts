import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import corpus from '../fixtures/xss-payloads.json';
import { launchChromium, moduleScript, serveDist } from './harness';

// The note editor in a real page: layout, the clipboard, the mouse and the real dictionary.

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let page: Page;
let editorScript: string;

interface EditorPage {
  mountEditor(content: string): { changes: string[] };
}

beforeAll(async () => {
  [server, browser, editorScript] = await Promise.all([
    serveDist(),
    launchChromium(),
    moduleScript('src/testing/noteEditorPage.tsx', 'PivraEditor'),
  ]);
  page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.setDefaultTimeout(8000);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** A fresh page with one editor holding the content; answers once the editor is there. */
async function open(content: string, options: { keepStorage?: boolean } = {}): Promise<void> {
  await page.goto(server.url + '/blank-for-editor');
  if (!options.keepStorage) await page.evaluate(() => localStorage.clear());
  await page.evaluate(() => {
    document.body.innerHTML = '';
    const w = window as unknown as { __ran: string[] };
    w.__ran = [];
    window.alert = (message?: unknown) => void w.__ran.push(String(message));
  });
  await page.addScriptTag({ content: editorScript });
  await page.evaluate((html) => {
    const w = window as unknown as { PivraEditor: EditorPage; __record: { changes: string[] } };
    w.__record = w.PivraEditor.mountEditor(html);
  }, content);
  await page.waitForSelector('.ProseMirror');
}

const misspelled = () => page.$$eval('.spell-misspelled', (spans) => spans.map((s) => s.textContent));
const suggestions = () =>
  page.$$eval('[data-spellcheck-popup] button', (buttons) =>
    buttons.map((b) => b.textContent?.trim() ?? '').filter((t) => t && t !== 'Add'),
  );

describe('spell check with the real dictionary', () => {
  it('underlines a misspelling after typing pauses, offers the swap first, and Add accepts it for good', async () => {
    await open('');
    await page.click('.ProseMirror');
    await page.keyboard.type('te dog saw teh ');
    await page.waitForFunction(() => document.querySelectorAll('.spell-misspelled').length > 0, null, { timeout: 5000 });
    expect(await misspelled()).toEqual(['teh']);

    // The caret after "teh " (a word and a blank) concerns that word.
    await page.waitForSelector('[data-spellcheck-popup]');
    expect((await suggestions())[0]).toBe('the');

    await page.click('[data-spellcheck-popup] button:has-text("Add")');
    expect(await misspelled()).toEqual([]);
    expect(await page.$('[data-spellcheck-popup]')).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('pivra-spell-user-words'))).toBe('["teh"]');

    await open('<p>teh again</p>', { keepStorage: true });
    await page.waitForTimeout(1200);
    expect(await misspelled()).toEqual([]);
  });

  it('moves underlines with edits and offers a lower-case word no capitalised suggestion', async () => {
    await open('<p>one recieve two</p>');
    await page.waitForFunction(() => document.querySelectorAll('.spell-misspelled').length === 1, null, { timeout: 5000 });
    await page.click('.ProseMirror p', { position: { x: 1, y: 5 } });
    await page.keyboard.type('zero ');
    expect(await misspelled()).toEqual(['recieve']);

    for (let i = 0; i < 'one rec'.length; i++) await page.keyboard.press('ArrowRight');
    await page.waitForSelector('[data-spellcheck-popup]');
    const offered = await suggestions();
    expect(offered).toContain('receive');
    expect(offered.filter((s) => s[0] !== s[0].toLowerCase())).toEqual([]);
  });
});

describe('pictures', () => {
  it('turns a pasted picture into a JPEG at most 800 pixels long', async () => {
    await open('<p>x</p>');
    await page.click('.ProseMirror');
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 2000;
      canvas.height = 1000;
      canvas.getContext('2d')!.fillRect(0, 0, 2000, 1000);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      const data = new DataTransfer();
      data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
      document.querySelector('.ProseMirror')!.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    });
    const img = await page.waitForSelector('.ProseMirror img');
    const picture = await img.evaluate(async (el: HTMLImageElement) => {
      await el.decode();
      return { type: el.src.slice(0, 23), width: el.naturalWidth, height: el.naturalHeight };
    });
    expect(picture).toEqual({ type: 'data:image/jpeg;base64,', width: 800, height: 400 });
  });

  it('stores a picture pasted as the page\'s own address as a reduced JPEG, and shows a placeholder for one that died', async () => {
    await open('<p>x</p>');
    await page.click('.ProseMirror');
    // The web view pastes a picture from the desktop's clipboard as markup naming an address of
    // this page, which dies with it: what the note stores must be the picture itself.
    await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 1600;
      canvas.height = 1200;
      canvas.getContext('2d')!.fillRect(0, 0, 1600, 1200);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      const data = new DataTransfer();
      data.setData('text/html', `<p>look</p><img src="${URL.createObjectURL(blob)}">`);
      document.querySelector('.ProseMirror')!.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    });
    await page.waitForFunction(() => {
      const changes = (window as unknown as { __record: { changes: string[] } }).__record.changes;
      return changes.some((html) => html.includes('data:image/jpeg;base64,'));
    });
    const changes = await page.evaluate(() => (window as unknown as { __record: { changes: string[] } }).__record.changes);
    expect(changes.some((html) => html.includes('blob:'))).toBe(false);
    const stored = changes.at(-1)!;
    expect(stored).toContain('look');
    const size = await page.evaluate(async (html) => {
      const img = new DOMParser().parseFromString(html, 'text/html').querySelector('img')!;
      const probe = new Image();
      probe.src = img.getAttribute('src')!;
      await probe.decode();
      return [probe.naturalWidth, probe.naturalHeight];
    }, stored);
    expect(size).toEqual([800, 600]);

    // The same note saved earlier with the address: after a restart the picture is gone, and the
    // note shows the placeholder instead of a broken picture.
    await open('<p>before</p><img src="blob:http://127.0.0.1/00000000-0000-4000-8000-000000000000"><p>after</p>');
    const placeholder = await page.$eval('.ProseMirror img', async (img: HTMLImageElement) => {
      await img.decode();
      return { width: img.naturalWidth, alt: img.alt };
    });
    expect(placeholder).toEqual({ width: 240, alt: 'Picture not saved with this note' });
  });

  it('moves a picture with its handle', async () => {
    const dot = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    await open(`<p>first</p><img src="${dot}" style="width:80px;height:80px"><p>second</p><p>third</p>`);
    await page.hover('.ProseMirror img');
    const handle = await page.waitForSelector('[title="Drag to move"]');
    const box = (await handle.boundingBox())!;
    const third = (await (await page.$('.ProseMirror p:nth-of-type(3)'))!.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(third.x + 5, third.y + 2, { steps: 5 });
    await page.mouse.up();
    const order = await page.$$eval('.ProseMirror > *', (nodes) =>
      nodes.map((n) => (n.tagName === 'IMG' || n.querySelector('img') ? 'img' : n.textContent)),
    );
    expect(order.filter((item) => item !== '')).toEqual(['first', 'second', 'img', 'third']);
  });
});

describe('menus', () => {
  it('shows the text menu on a selection, the line menu on an empty line and the commands after a slash', async () => {
    await open('<p>some words</p><p></p>');
    await page.dblclick('.ProseMirror p:first-child');
    await page.waitForSelector('button[title="Bold"]', { state: 'visible' });
    expect(await page.isVisible('button[title="Focus Mode"]')).toBe(false);
    const highlighted = () => page.$eval('button[title="Bold"]', (b) => b.className.includes('text-pv-accent'));
    expect(await highlighted()).toBe(false);
    await page.click('button[title="Bold"]');
    await page.waitForFunction(() => document.querySelector('button[title="Bold"]')?.className.includes('text-pv-accent'));
    expect(await page.$eval('.ProseMirror p:first-child', (p) => p.innerHTML)).toContain('<strong>');

    // The editor is at the top of the page, so the text menu shows below the selection, over the
    // empty line: the caret goes there by the keyboard.
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('button[title="Insert Icon"]', { state: 'visible' });

    await page.keyboard.type('/head');
    await page.waitForSelector('text=Commands');
    const listed = await page.$$eval('[data-selected]', (items) => items.map((i) => i.querySelector('div')?.textContent));
    expect(listed).toEqual(['Heading 1', 'Heading 2']);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    expect(await page.$eval('.ProseMirror h2', (h) => h.textContent)).toBe('');
    expect(await page.$('text=Commands')).toBeNull();
  });
});

it('runs nothing of the shared corpus put into the editor', async () => {
  await open(corpus.payloads.join(''));
  const ran = await page.evaluate(async () => {
    const root = document.querySelector('.ProseMirror')!;
    for (const element of Array.from(root.querySelectorAll('*'))) {
      for (const type of ['mouseover', 'focus', 'load', 'error']) element.dispatchEvent(new Event(type, { bubbles: true }));
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
    return (window as unknown as { __ran: string[] }).__ran;
  });
  expect(ran).toEqual([]);
});
