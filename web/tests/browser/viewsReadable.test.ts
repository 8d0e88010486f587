import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { axeFindings, findingLines, type Finding } from './axe';
import { launchChromium } from './harness';
import { emitHostEvent, hostCalls, openInsideHost, setHostAnswer, signInThroughLink, startStandInSite, type StandInSite } from './signInHarness';

// Every view of the overlay, in the light and the dark theme, as a real engine lays it out: the
// accessibility rules (contrast, names, roles) over each, and the faults a person saw in them.
// The page is the default build (no AI service), signed in through the sign-in stand-in.

const SCREEN = `data:image/png;base64,${'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='}`;

let site: StandInSite;
let browser: Browser;

beforeAll(async () => {
  [site, browser] = await Promise.all([startStandInSite(), launchChromium()]);
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

const key = (page: Page, combo: string) => page.keyboard.press(combo);

/** Whether every part of the element lies inside the element's own box. */
function partsInside(element: Locator): Promise<boolean> {
  return element.evaluate((outerElement) => {
    const outer = outerElement.getBoundingClientRect();
    return Array.from(outerElement.querySelectorAll('*')).every((part) => {
      const inner = part.getBoundingClientRect();
      return inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 && inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
    });
  });
}

/** The contrast ratio of two opaque CSS colours given as rgb(...). */
function contrast(first: string, second: string): number {
  const luminance = (color: string) => {
    const [r, g, b] = (color.match(/\d+(\.\d+)?/g) ?? []).slice(0, 3).map((part) => {
      const channel = Number(part) / 255;
      return channel <= 0.03928 ? channel / 12.92 : ((channel + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

/**
 * Whether the element lies inside a zone the page last reported to the host. Without a
 * compositing manager the overlay window shows only its zones, so a part outside them is cut off
 * on the screen however the page draws it.
 */
async function insideReportedZone(page: Page, element: Locator): Promise<boolean> {
  const box = await element.boundingBox();
  const calls = await hostCalls(page);
  const last = calls.filter((call) => call.cmd === 'update_interaction_zones').at(-1);
  const zones = ((last?.args.zones ?? []) as Array<{ x: number; y: number; width: number; height: number }>);
  return (
    box !== null &&
    zones.some(
      (zone) =>
        zone.x <= box.x + 0.5 &&
        zone.y <= box.y + 0.5 &&
        zone.x + zone.width >= box.x + box.width - 0.5 &&
        zone.y + zone.height >= box.y + box.height - 0.5,
    )
  );
}

/** The overlay, signed in, with the first-run tutorial still to come. */
async function openOverlay(context: BrowserContext): Promise<Page> {
  const { page } = await openInsideHost(context, `${site.url}/`, {
    answers: {
      get_audio_devices: ['Built-in Microphone'],
      capture_fullscreen: { image: SCREEN, x: 0, y: 0, width: 1280, height: 720 },
      check_text_field_focus: false,
    },
  });
  await page.getByRole('dialog').waitFor();
  return page;
}

describe.each(['light', 'dark'] as const)('every view in the %s theme', (theme) => {
  let context: BrowserContext;
  let page: Page;
  const findings: Finding[] = [];
  const check = async (view: string) => findings.push(...(await axeFindings(page, view)));

  beforeAll(async () => {
    context = await browser.newContext({ viewport: { width: 1280, height: 720 }, colorScheme: theme });
    page = await openOverlay(context);
    page.setDefaultTimeout(15_000);
  });

  afterAll(async () => {
    await context?.close();
  });

  it('the sign-in dialog and the first-run tutorial', async () => {
    await check('sign-in dialog');
    await page.getByRole('button', { name: 'Continue with Email' }).click();
    await check('sign-in dialog, e-mail');
    await page.getByRole('button', { name: 'Back' }).click();
    await signInThroughLink(page, { sub: `g-views-${theme}`, email: `views-${theme}@example.com`, name: 'Ada Lovelace' });
    await page.getByRole('region', { name: 'Pivra setup' }).waitFor();
    await check('first-run tutorial');
    await page.getByRole('button', { name: /Continue/ }).click();
    await page.getByText('Instant Notes').waitFor();
    await check('first-run tutorial, note step');
    await page.getByRole('button', { name: 'Skip tutorial' }).first().click();
    await page.getByRole('region', { name: 'Pivra setup' }).waitFor({ state: 'detached' });
  });

  it('the guide orb and its panel', async () => {
    await page.locator('#guide-orb-button').click();
    await page.getByText('Quick Access').waitFor();
    await check('quick access');
    await page.getByRole('button', { name: /Support/ }).click();
    await check('quick access, support');
    await page.locator('#guide-orb-button').click();
    await page.locator('#guide-orb-button').click();
    await page.getByRole('button', { name: /Shortcuts/ }).click();
    await check('quick access, shortcuts');
    await key(page, 'Escape');
  });

  it('a floating note, and docked', async () => {
    await page.locator('#overlay-root').click({ position: { x: 5, y: 5 }, force: true }).catch(() => {});
    await key(page, 'Control+Space');
    const note = page.getByTestId('floating-note');
    await note.waitFor();
    await check('floating note');
    await note.getByRole('button', { name: 'Dock to side' }).click();
    const tab = page.locator('button[id^="docked-"]');
    await tab.waitFor();
    await check('docked note');
    // Under the pointer the tab shows the note's whole title, not its first letters.
    await tab.hover();
    const title = tab.getByText('Untitled Note');
    await title.waitFor();
    await expect
      .poll(() => title.evaluate((element) => ({ clipped: element.scrollWidth > element.clientWidth + 1, inside: element.getBoundingClientRect().right <= element.parentElement!.getBoundingClientRect().right + 1 })))
      .toEqual({ clipped: false, inside: true });
    await expect.poll(() => insideReportedZone(page, title), { timeout: 5_000 }).toBe(true);
    await check('docked note, preview');
  });

  it('the dashboard: its views, the settings and the account', async () => {
    await key(page, 'Alt+H');
    const nav = page.getByRole('navigation', { name: 'Dashboard' });
    await nav.waitFor();
    for (const view of ['Notes', 'Topics', 'Zelvo']) {
      await nav.getByRole('button', { name: view }).click();
      await check(`dashboard, ${view}`);
    }
    await nav.getByRole('button', { name: 'Notes' }).click();
    await page.getByTestId('note-card').first().click();
    await page.getByTestId('note-editor-modal').waitFor();
    await check('dashboard, note editor');
    await page.getByRole('button', { name: 'Close Editor' }).click();
    await page.getByTestId('note-editor-modal').waitFor({ state: 'detached' });
    const card = page.getByTestId('note-card').first();
    await card.hover();
    await card.getByRole('button', { name: 'Delete' }).click();
    const confirmation = page.getByRole('dialog', { name: 'Delete Note' });
    await confirmation.waitFor();
    await check('dashboard, confirmation');
    await confirmation.getByRole('button', { name: 'Cancel' }).click();
    await confirmation.waitFor({ state: 'detached' });
    await nav.getByRole('button', { name: 'Settings' }).click();
    for (const tab of ['Appearance', 'Behavior', 'Notifications', 'Shortcuts', 'Voice', 'About Pivra']) {
      await page.getByRole('button', { name: tab, exact: true }).click();
      await check(`settings, ${tab}`);
      if (tab === 'Shortcuts') {
        // In a small window, a recorder's text while recording and a long combination's keys stay
        // inside their chip.
        await page.setViewportSize({ width: 720, height: 600 });
        const recorder = page.locator('[data-shortcut-row="lookup"]').getByTitle('Click to record shortcut (Esc to cancel)');
        await recorder.click();
        await recorder.getByText('Press shortcut keys... (Esc to cancel)').waitFor();
        expect(await partsInside(recorder)).toBe(true);
        await check('settings, Shortcuts, recording a shortcut');
        await key(page, 'Control+Shift+Alt+K');
        await recorder.locator('kbd').nth(3).waitFor();
        expect(await partsInside(recorder)).toBe(true);
        await page.setViewportSize({ width: 1280, height: 720 });
      }
      if (tab === 'Voice') {
        // Without a microphone the section warns, with its own button.
        await setHostAnswer(page, 'get_audio_devices', []);
        await page.getByRole('button', { name: 'About Pivra', exact: true }).click();
        await page.getByRole('button', { name: 'Voice', exact: true }).click();
        await page.getByText('No microphone detected').waitFor();
        await check('settings, Voice, no microphone');
        await setHostAnswer(page, 'get_audio_devices', ['Built-in Microphone']);
        await page.getByRole('button', { name: 'Check again' }).click();
        await page.getByText('No microphone detected').waitFor({ state: 'detached' });
        // The engine draws the microphone list itself, from each entry's own colours.
        const entries = await page.getByRole('combobox', { name: 'Microphone' }).evaluate((select) =>
          Array.from((select as HTMLSelectElement).options).map((option) => {
            const style = getComputedStyle(option);
            return { text: option.text, color: style.color, background: style.backgroundColor };
          }),
        );
        expect(entries.map((entry) => entry.text)).toEqual(['System Default', 'Built-in Microphone']);
        for (const entry of entries) {
          // A ground of its own (not the engine's default list colour), and readable on it.
          expect(entry.background).toMatch(/^rgb\(/);
          expect(contrast(entry.color, entry.background)).toBeGreaterThanOrEqual(4.5);
        }
      }
    }
    await nav.getByRole('button', { name: 'Profile' }).click();
    await check('profile');
    await nav.getByRole('button', { name: 'Profile' }).click();
    await page.getByRole('button', { name: 'Close Dashboard' }).click();
    await nav.waitFor({ state: 'detached' });
  });

  it('the smart capture menu, with its error bar whole', async () => {
    await emitHostEvent(page, 'magic_capture_triggered', { text: '', x: 640, y: 300 });
    const menu = page.getByTestId('smart-capture-menu');
    await menu.waitFor();
    await check('capture menu');
    await menu.getByRole('button', { name: 'Need a hand?' }).click();
    const bar = menu.getByRole('alert');
    await bar.waitFor();
    expect(await bar.textContent()).toBe('No AI service is configured for this program.');
    const box = (await bar.boundingBox())!;
    expect(box.height).toBeGreaterThan(24);
    await expect.poll(() => insideReportedZone(page, bar), { timeout: 5_000 }).toBe(true);
    await check('capture menu, error');
    await menu.getByRole('button', { name: 'More actions' }).click();
    await check('capture menu, more actions');
    await key(page, 'Escape');
    await emitHostEvent(page, 'magic_capture_triggered', { text: 'Can we meet tomorrow?', x: 640, y: 300 });
    await menu.getByText('Save Selected Text').waitFor();
    await check('capture menu, write');
    await menu.getByRole('button', { name: 'Smart Writer' }).click();
    await menu.getByText('Smart Writer Options').waitFor();
    await check('capture menu, writer options');
    await key(page, 'Escape');
  });

  it('a picture action: the frozen screen, text recognition\'s failure, and crop and ask', async () => {
    const drag = async () => {
      const overlay = page.getByTestId('capture-overlay');
      await overlay.waitFor();
      await check('capture overlay');
      await page.mouse.move(300, 200);
      await page.mouse.down();
      await page.mouse.move(500, 350, { steps: 4 });
      await page.mouse.up();
    };
    await emitHostEvent(page, 'magic_capture_triggered', { text: '', x: 640, y: 300 });
    const menu = page.getByTestId('smart-capture-menu');
    await menu.getByRole('button', { name: 'More actions' }).click();
    await menu.getByRole('button', { name: 'Extract Text (OCR)' }).click();
    await drag();
    const bubble = page.getByTestId('ai-status-bubble');
    await bubble.getByText('No AI service is configured for this program.').waitFor();
    expect(await bubble.getByRole('button', { name: 'Retry' }).count()).toBe(0);
    await check('AI status, failed');
    await bubble.getByRole('button', { name: 'Dismiss' }).click();

    await emitHostEvent(page, 'magic_capture_triggered', { text: '', x: 640, y: 300 });
    await menu.getByRole('button', { name: 'Crop Selected Area & Ask AI' }).click();
    await drag();
    const panel = page.getByTestId('crop-and-ask');
    await panel.waitFor();
    await check('crop and ask');
    await panel.getByRole('textbox', { name: 'Question' }).fill('What is this?');
    await panel.getByRole('button', { name: 'Ask AI' }).click();
    await panel.getByText('No AI service is configured for this program.').waitFor();
    await check('crop and ask, failed');
    await panel.getByRole('button', { name: 'Close' }).click();
  });

  it('the dictionary', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('pivra-open-dictionary', { detail: { word: 'serendipity' } })));
    const panel = page.locator('#floating-dictionary');
    await panel.getByRole('alert').waitFor();
    expect(await panel.getByRole('alert').textContent()).toContain('No AI service is configured for this program.');
    await check('dictionary, look-up');
    await panel.getByRole('tab', { name: /Vocabulary Log/ }).click();
    await check('dictionary, log');
    await panel.getByRole('tab', { name: /Study Flashcards/ }).click();
    await check('dictionary, flashcards');
    await panel.getByRole('button', { name: 'Close' }).click();
  });

  it('the dictation display and a notification', async () => {
    await key(page, 'Alt+V');
    const bubble = page.locator('#voice-orb-transcript');
    await bubble.waitFor();
    expect(await bubble.textContent()).toBe('No AI service is configured for this program.');
    await check('dictation');
    await page.locator('#voice-orb-button').getByRole('button', { name: 'Dismiss' }).click();
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('pivra-toast', { detail: { title: 'Saved', message: 'Your note is safe.', type: 'info' } })),
    );
    await page.getByRole('status').waitFor();
    await check('notification');
  });

  it('the greeting of a later start', async () => {
    await page.reload();
    await page.getByRole('region', { name: 'Welcome' }).waitFor({ timeout: 30_000 });
    await check('welcome popup');
  });

  it('breaks none of the rules', () => {
    expect(findingLines(findings)).toEqual([]);
  });
});
