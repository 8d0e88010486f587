import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { launchChromium } from './harness';
import { emitHostEvent, hostCalls, openInsideHost, signInThroughLink, startStandInSite, type StandInSite } from './signInHarness';

// The overlay of a signed-in user in a real layout engine: what lies above what, which zones the
// host is told, and that nothing keeps animating at rest.

vi.setConfig({ testTimeout: 90_000 });

const VIEW = { width: 1280, height: 720 };

let site: StandInSite;
let browser: Browser;
let context: BrowserContext;
let page: Page;

interface Zone {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

beforeAll(async () => {
  [site, browser] = await Promise.all([startStandInSite(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

beforeEach(async () => {
  await context?.close();
  context = await browser.newContext({ viewport: VIEW });
  // Every frame the page asks for, to tell a page at rest from one that keeps drawing.
  await context.addInitScript(() => {
    const counted = window as unknown as { __frames: number };
    counted.__frames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      counted.__frames++;
      return request(callback);
    };
  });
  ({ page } = await openInsideHost(context, `${site.url}/`));
  await page.getByRole('dialog').waitFor();
  await page.evaluate(() => localStorage.setItem('pivra-software-initial-onboarding-completed', 'true'));
  await signInThroughLink(page, { sub: 'g-layers', email: 'layers@example.com', name: 'Layer Test' });
  await page.locator('#guide-orb-button').waitFor();
});

async function newNote(): Promise<Locator> {
  const ids = () => page.getByTestId('floating-note').evaluateAll((notes) => notes.map((note) => note.id));
  const before = await ids();
  await page.locator('#guide-orb-button').click();
  await page.getByRole('button', { name: 'Shortcuts' }).click();
  await page.getByRole('button', { name: /Quick Note/ }).click();
  let made = '';
  await expect.poll(async () => (made = (await ids()).find((id) => !before.includes(id)) ?? '')).not.toBe('');
  const note = page.locator(`[id="${made}"]`);
  await settled(note);
  return note;
}

/** Waits until the element's box stays the same over a few frames (its entry has ended). */
async function settled(element: Locator) {
  let last = '';
  await expect
    .poll(async () => {
      const box = JSON.stringify(await element.boundingBox());
      const same = box === last;
      last = box;
      return same;
    }, { interval: 150 })
    .toBe(true);
}

async function lastZones(): Promise<Zone[]> {
  const calls = await hostCalls(page);
  return ((calls.filter((call) => call.cmd === 'update_interaction_zones').at(-1)?.args.zones ?? []) as Zone[]);
}

/** Whether the topmost element at the point lies inside the element. */
function onTop(element: Locator, x: number, y: number): Promise<boolean> {
  return element.evaluate((found, [px, py]) => {
    const hit = document.elementFromPoint(px!, py!);
    return hit !== null && found.contains(hit);
  }, [x, y]);
}

describe('the overlay at rest', () => {
  it('with a floating note, a docked tab, the hidden-notes dot and the guide orb, requests no frame and runs no animation', async () => {
    const hidden = await newNote();
    await hidden.getByRole('button', { name: 'Hide Note' }).click();
    await page.locator('#hidden-notes-indicator').waitFor();
    const docked = await newNote();
    await docked.getByRole('button', { name: 'Dock to side' }).click();
    await page.locator('[id^="docked-"]').waitFor();
    await newNote();
    await page.mouse.move(VIEW.width / 2, VIEW.height - 5);

    const drawing = () =>
      page.evaluate(async () => {
        const counted = window as unknown as { __frames: number };
        const before = counted.__frames;
        await new Promise((resolve) => setTimeout(resolve, 1_000));
        const running = document.getAnimations().filter((animation) => animation.playState === 'running');
        return { frames: counted.__frames - before, running: running.map((a) => (a as CSSAnimation).animationName ?? a.constructor.name) };
      });
    // The entries and a few cycles of the dot's pulse run first; then everything holds still.
    await expect.poll(drawing, { timeout: 30_000, interval: 500 }).toEqual({ frames: 0, running: [] });
    expect(await drawing()).toEqual({ frames: 0, running: [] });
    expect(await page.getByTestId('floating-note').count()).toBe(1);
  });
});

describe('what lies above what', () => {
  it('the capture menu opened over a floating note is drawn above it and takes its clicks', async () => {
    // The newest possible order of a note: the clock at 999 s past a wrap of its 1,000 s cycle.
    const now = Date.now();
    await page.clock.setFixedTime(now - (now % 1_000_000) + 999_000);
    const note = await newNote();
    await page.clock.resume();
    const box = (await note.boundingBox())!;

    await emitHostEvent(page, 'magic_capture_triggered', { text: '', x: box.x + box.width / 2, y: box.y + 60 });
    const menu = page.getByTestId('smart-capture-menu');
    await menu.waitFor();
    await settled(menu);
    const more = menu.getByRole('button', { name: 'More actions' });
    const target = (await more.boundingBox())!;
    const centre = { x: target.x + target.width / 2, y: target.y + target.height / 2 };
    // The button lies over the note, and nothing of the note covers it.
    expect(centre.x > box.x && centre.x < box.x + box.width && centre.y > box.y && centre.y < box.y + box.height).toBe(true);
    expect(await onTop(menu, centre.x, centre.y)).toBe(true);

    await page.mouse.click(centre.x, centre.y);
    await expect.poll(() => menu.getByRole('button', { name: 'Capture Area' }).isVisible()).toBe(true);
  });

  it("the capture menu opened over a note's own menu, which stays up while the note keeps the caret, lies above it", async () => {
    const note = await newNote();
    await note.locator('.rich-note-editor .ProseMirror').click();
    const insertMenu = page.getByRole('button', { name: 'Focus Mode' }).locator('..');
    await insertMenu.waitFor();
    await settled(insertMenu);
    const under = (await insertMenu.boundingBox())!;

    // The menu's holder is placed at the pointer's top centre, 20 px above it: its first row
    // covers the note's menu.
    await emitHostEvent(page, 'magic_capture_triggered', { text: '', x: under.x + under.width / 2, y: under.y + 30 });
    const menu = page.getByTestId('smart-capture-menu');
    await menu.waitFor();
    await settled(menu);
    const covering = await menu.getByRole('button').evaluateAll((buttons, box) => buttons.map((button) => {
      const r = button.getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    }).filter(([x, y]) => x! > box.x && x! < box.x + box.width && y! > box.y && y! < box.y + box.height), under);
    expect(covering.length).toBeGreaterThan(0);
    expect(await insertMenu.isVisible()).toBe(true);
    for (const [x, y] of covering) expect(await onTop(menu, x!, y!)).toBe(true);
  });

  it("a note's slash commands show whole and above the note, and the zone the host gets is what shows", async () => {
    const note = await newNote();
    const box = (await note.boundingBox())!;
    await note.locator('.rich-note-editor .ProseMirror').click();
    await page.keyboard.type('/');
    const list = page.getByTestId('slash-list');
    await list.waitFor();
    await settled(list);
    const shown = (await list.boundingBox())!;

    // It reaches below the note, whose body used to clip it, and is drawn there.
    expect(shown.y + shown.height).toBeGreaterThan(box.y + box.height + 20);
    expect(await onTop(list, shown.x + 20, box.y + box.height + 10)).toBe(true);
    // Inside the note too it lies above the note's own text.
    expect(await onTop(list, shown.x + 20, shown.y + 10)).toBe(true);
    // Its last command can be reached.
    const last = list.getByRole('button').last();
    await last.scrollIntoViewIfNeeded();
    const lastBox = (await last.boundingBox())!;
    expect(await onTop(list, lastBox.x + lastBox.width / 2, lastBox.y + lastBox.height / 2)).toBe(true);

    // The host is told exactly the list's rectangle: no zone where nothing of it is seen.
    await expect
      .poll(async () => {
        const zones = await lastZones();
        const rect = await list.evaluate((element) => {
          const r = element.getBoundingClientRect();
          return { x: r.x, y: r.y, width: r.width, height: r.height };
        });
        return zones.some((z) => z.x === rect.x && z.y === rect.y && z.width === rect.width && z.height === rect.height);
      })
      .toBe(true);
  });

  it('a menu of a note at the top edge of the screen shows whole, below its selection', async () => {
    const note = await newNote();
    const header = note.locator('[data-note-header]');
    const grip = (await header.boundingBox())!;
    // Dragged up to the top edge by its header.
    await page.mouse.move(grip.x + 60, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(grip.x + 60, 20, { steps: 8 });
    await page.mouse.up();
    await settled(note);
    await note.locator('.rich-note-editor .ProseMirror').click();
    await page.keyboard.type('above the edge');
    await page.keyboard.press('Shift+Home');
    const bold = page.getByRole('button', { name: 'Bold' });
    await bold.waitFor();
    await settled(bold);
    const menu = (await bold.boundingBox())!;
    expect(menu.y).toBeGreaterThanOrEqual(0);
    expect(await onTop(bold, menu.x + menu.width / 2, menu.y + menu.height / 2)).toBe(true);
  });
});
