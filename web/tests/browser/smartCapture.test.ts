import { readFileSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startBackendStandIn, type BackendStandIn } from '../../stand-ins/backend';
import type { ScriptRule } from '../../stand-ins/script';
import { launchChromium, moduleScript, serveDist } from './harness';

// The smart-capture flow in a real page against the back-end stand-in: hostile AI answers, recognised
// text and window titles reach real markup, and the capture overlay takes real pointer drags.

// A loaded two-core machine needs long waits for the flows below.
vi.setConfig({ testTimeout: 120_000 });

const { payloads } = JSON.parse(readFileSync(new URL('../fixtures/xss-payloads.json', import.meta.url), 'utf8')) as { payloads: string[] };
const HOSTILE_LINKS = ['[a](JaVaScRiPt:alert(1))', '[b](&#106;avascript:alert(1))', '[c](data:text/html,<script>alert(1)</script>)', '![d](javascript:alert(1))'];

const VIEW = { width: 1200, height: 900 };
// A picture of another shape than the window, so each axis has its own scale.
const PICTURE = { width: 1600, height: 500, cell: 50 };

let server: Awaited<ReturnType<typeof serveDist>>;
let backend: BackendStandIn;
let browser: Browser;
let page: Page;
let pageScript: string;

beforeAll(async () => {
  backend = await startBackendStandIn();
  const saved = process.env.VITE_API_BASE;
  process.env.VITE_API_BASE = backend.sessionBase('capture');
  try {
    [server, browser, pageScript] = await Promise.all([
      serveDist(),
      launchChromium(),
      moduleScript('src/testing/capturePage.tsx', 'PivraCapture'),
    ]);
  } finally {
    if (saved === undefined) delete process.env.VITE_API_BASE;
    else process.env.VITE_API_BASE = saved;
  }
  page = await browser.newPage({ viewport: VIEW });
  page.setDefaultTimeout(20_000);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await backend?.close();
});

type Win = Window & {
  PivraCapture: { mountCapturePage(context: unknown): Control };
  __page: Control;
  __tripped: number;
};
interface Control {
  host: { emit(event: string, payload: unknown): void; listenerCount(event: string): number; calls: Array<{ cmd: string }> };
  notes: string[];
  captures: Array<string | null>;
  screen: { image?: string; fail?: boolean };
  setContext(context: unknown): void;
  action(action: string, text: string, prompt?: string, image?: string): void;
}

const EDITOR = { process: 'gedit', title: 'draft.txt - gedit', pid: 7, x: 0, y: 0, width: 800, height: 600, is_minimized: false };

beforeEach(async () => {
  backend.script('capture', []);
  await page.goto(server.url + '/blank-for-capture');
  // Every payload calls alert() or sets the tripwire when it runs.
  await page.evaluate(() => {
    const w = window as unknown as Win;
    localStorage.clear();
    document.body.innerHTML = '';
    w.__tripped = 0;
    w.alert = () => {
      w.__tripped++;
    };
  });
  await page.addScriptTag({ content: pageScript });
  await page.evaluate((context) => {
    const w = window as unknown as Win;
    w.__page = w.PivraCapture.mountCapturePage(context);
  }, EDITOR);
  // The flow subscribes to the capture event once it has mounted.
  await eventually(() => control((c) => c.host.listenerCount('magic_capture_triggered'))).toBe(1);
});

const script = (rules: ScriptRule[]) => backend.script('capture', rules);
const chatAnswer = (content: string): ScriptRule => ({
  path: '/chat',
  reply: { json: { choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }] } },
});
const eventually = <T,>(read: () => Promise<T> | T) => expect.poll(read, { timeout: 30_000, interval: 100 });
const control = <T,>(read: (c: Control) => T) => page.evaluate(`(${read.toString()})(window.__page)`) as Promise<T>;
const press = (text: string, x = 400, y = 300) =>
  page.evaluate(([t, px, py]) => (window as unknown as Win).__page.host.emit('magic_capture_triggered', { text: t, x: px, y: py }), [text, x, y] as const);
const noteCount = () => control((c) => c.notes.length);
const tripped = () => page.evaluate(() => (window as unknown as Win).__tripped);

/**
 * Waits until the pictures in the notes have loaded or failed (when an onerror would fire), pokes
 * every element with the events inline handlers listen to, and lists what could still run.
 */
async function liveMarkup(selector: string): Promise<string[]> {
  await eventually(() =>
    page.evaluate((s) => Array.from(document.querySelectorAll(`${s} img`)).every((img) => (img as HTMLImageElement).complete), selector),
  ).toBe(true);
  return page.evaluate((s) => {
    const found: string[] = [];
    for (const root of Array.from(document.querySelectorAll(s))) {
      for (const element of Array.from(root.querySelectorAll('*'))) {
        for (const type of ['mouseover', 'focus', 'load', 'error', 'animationstart']) element.dispatchEvent(new Event(type));
        const tag = element.tagName.toLowerCase();
        if (['script', 'iframe', 'object', 'embed', 'style', 'svg', 'math', 'form', 'base', 'meta', 'link'].includes(tag)) found.push(tag);
        for (const attribute of Array.from(element.attributes)) {
          if (attribute.name.startsWith('on') || attribute.name === 'style' || attribute.name === 'srcdoc') found.push(`${tag}[${attribute.name}]`);
        }
        for (const name of ['href', 'src', 'xlink:href', 'action', 'formaction']) {
          const value = element.getAttribute(name);
          if (value === null) continue;
          const protocol = new URL(value, location.href).protocol;
          if (!['http:', 'https:', 'mailto:'].includes(protocol) && !(tag === 'img' && value.startsWith('data:image/'))) {
            found.push(`${tag}[${name}=${value.slice(0, 30)}]`);
          }
        }
      }
    }
    return found;
  }, selector);
}

describe('hostile text stays text in a real page', () => {
  it('an AI note and a video note made from hostile answers and titles run nothing', async () => {
    await script([chatAnswer([...payloads, ...HOSTILE_LINKS].join('\n\n'))]);
    await press('some words');
    await page.getByTestId('smart-capture-menu').waitFor();
    await control((c) => c.action('summarize', 'some words'));
    await eventually(noteCount).toBe(1);

    const title = `${payloads.join(' ')} - YouTube - Mozilla Firefox`;
    await page.evaluate((t) => (window as unknown as Win).__page.setContext({ process: 'firefox', title: t, pid: 9, x: 0, y: 0, width: 800, height: 600, is_minimized: false }), title);
    await press('');
    await page.getByTestId('smart-capture-menu').waitFor();
    await control((c) => c.action('smart_youtube', ''));
    await eventually(noteCount).toBe(2);

    await eventually(() => page.locator('.saved-note').count()).toBe(2);
    expect(await liveMarkup('.saved-note')).toEqual([]);
    // Typed tags are readable in the video note.
    expect(await page.locator('.saved-note').nth(1).textContent()).toContain('<svg onload=alert(1)>');
    expect(await tripped()).toBe(0);
  });

  it('recognised text runs nothing in the viewer rows, the raw view or the saved note', async () => {
    const text = [...payloads, ...HOSTILE_LINKS].join('\n');
    await script([chatAnswer(text)]);
    await page.evaluate((p) => {
      const canvas = document.createElement('canvas');
      canvas.width = p.width;
      canvas.height = p.height;
      canvas.getContext('2d')!.fillRect(0, 0, p.width, p.height);
      (window as unknown as Win).__page.screen.image = canvas.toDataURL('image/png');
    }, PICTURE);
    await press('');
    await page.getByTestId('smart-capture-menu').waitFor();
    await control((c) => c.action('ocr', ''));
    await page.getByTestId('capture-overlay').waitFor();
    await drag({ x: 100, y: 100 }, { x: 400, y: 300 });
    await eventually(() => page.getByTestId('ocr-line').count()).toBe(text.split('\n').length);

    const rows = await page.getByTestId('ocr-line').evaluateAll((all) => all.map((row) => row.querySelector('span.flex-1')?.textContent));
    expect(rows).toEqual(text.split('\n'));
    expect(await liveMarkup('[data-testid="ocr-line"]')).toEqual([]);
    await page.getByRole('tab', { name: 'Raw Text' }).click();
    expect(await page.getByLabel('Raw Text', { exact: true }).inputValue()).toBe(text);
    await page.getByRole('button', { name: 'Save as Note' }).click();
    await eventually(() => page.locator('.saved-note').count()).toBe(1);
    expect(await liveMarkup('.saved-note')).toEqual([]);
    expect(await tripped()).toBe(0);
  });
});

/** A real press, moves and release of the mouse. */
async function drag(from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 3 });
  await page.mouse.move(to.x, to.y, { steps: 3 });
  await page.mouse.up();
}

describe('the capture overlay under a real pointer', () => {
  /** Every cell of the grid has its own colour; the colour of the cell at a picture point. */
  const cellColour = (px: number, py: number) => [Math.floor(px / PICTURE.cell) * 7, Math.floor(py / PICTURE.cell) * 23, 200];

  it('the centre pixel of the crop is the one shown at the centre of the drag; Escape gives null', async () => {
    await page.evaluate((p) => {
      const canvas = document.createElement('canvas');
      canvas.width = p.width;
      canvas.height = p.height;
      const pen = canvas.getContext('2d')!;
      for (let x = 0; x < p.width; x += p.cell) {
        for (let y = 0; y < p.height; y += p.cell) {
          pen.fillStyle = `rgb(${(x / p.cell) * 7}, ${(y / p.cell) * 23}, 200)`;
          pen.fillRect(x, y, p.cell, p.cell);
        }
      }
      (window as unknown as Win).__page.screen.image = canvas.toDataURL('image/png');
    }, PICTURE);
    await script([chatAnswer('a line')]);
    await press('');
    await page.getByTestId('smart-capture-menu').waitFor();
    await control((c) => c.action('ocr', ''));
    await page.getByTestId('capture-overlay').waitFor();

    // Dragged right to left and bottom to top; its centre lies in the middle of a cell of the picture.
    const centre = { x: (PICTURE.cell * 9.5 * VIEW.width) / PICTURE.width, y: (PICTURE.cell * 4.5 * VIEW.height) / PICTURE.height };
    await drag({ x: centre.x + 80, y: centre.y + 60 }, { x: centre.x - 80, y: centre.y - 60 });
    await eventually(() => control((c) => c.captures.length)).toBe(1);
    const pixel = await page.evaluate(async () => {
      const crop = (window as unknown as Win).__page.captures[0]!;
      const picture = new Image();
      picture.src = crop;
      await picture.decode();
      const canvas = document.createElement('canvas');
      canvas.width = picture.naturalWidth;
      canvas.height = picture.naturalHeight;
      const pen = canvas.getContext('2d')!;
      pen.drawImage(picture, 0, 0);
      return [...pen.getImageData(Math.floor(picture.naturalWidth / 2), Math.floor(picture.naturalHeight / 2), 1, 1).data.slice(0, 3)];
    });
    expect(pixel).toEqual(cellColour(PICTURE.cell * 9.5, PICTURE.cell * 4.5));
    await page.getByTestId('ocr-line').first().waitFor();
    await page.getByRole('button', { name: 'Close' }).first().click();

    await press('');
    await page.getByTestId('smart-capture-menu').waitFor();
    await control((c) => c.action('ocr', ''));
    await page.getByTestId('capture-overlay').waitFor();
    await page.keyboard.press('Escape');
    await eventually(() => control((c) => c.captures)).toEqual([expect.any(String), null]);
    await eventually(() => page.getByTestId('capture-overlay').count()).toBe(0);
  });
});

describe('suggestions from the back-end stand-in', () => {
  it.each<{ name: string; rules: ScriptRule[]; shows: string }>([
    { name: 'its answer', rules: [], shows: 'Extract key points' },
    // The suggestion call turns a back end that fails on every path into no answer; only a throw
    // (covered with the AI functions mocked) reads "Failed to analyze screen. Tap to retry.".
    {
      name: 'a failure',
      rules: [
        { path: '/ai/smart-suggestion', reply: { status: 500, json: { error: 'down' } } },
        { path: '/chat', reply: { status: 500, json: { error: 'down' } } },
      ],
      shows: 'Could not generate suggestions for this screen.',
    },
    {
      name: 'a malformed answer',
      rules: [
        { path: '/ai/smart-suggestion', reply: { json: { observed_scene: 'x', primary: { action: 'explain' }, additional: 'none' } } },
        chatAnswer(JSON.stringify({ primary: { action: 'explain' }, additional: 'none' })),
      ],
      shows: 'No specific suggestions found for current view.',
    },
  ])('"Need a hand?" with $name shows "$shows"', async ({ rules, shows }) => {
    await script(rules);
    await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 64;
      canvas.height = 64;
      (window as unknown as Win).__page.screen.image = canvas.toDataURL('image/png');
    });
    await press('');
    await page.getByRole('button', { name: 'Need a hand?' }).click();
    await page.getByText(shows).first().waitFor({ timeout: 30_000 });
    if (shows.startsWith('Could not')) {
      await script([]);
      await page.getByRole('button', { name: 'Retry' }).click();
      await page.getByText('Extract key points').waitFor({ timeout: 30_000 });
    }
    expect(await tripped()).toBe(0);
  });
});
