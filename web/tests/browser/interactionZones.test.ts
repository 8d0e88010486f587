import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium } from './harness';
import { hostCalls, openInsideHost, signInThroughLink, startStandInSite, type StandInSite } from './signInHarness';

// The zones the page reports, measured by a real layout engine rather than stubbed rectangles.

interface Zones {
  zones: Array<{ id: string; x: number; y: number; width: number; height: number }>;
  mode: string;
}

let site: StandInSite;
let browser: Browser;
let context: BrowserContext | undefined;

beforeAll(async () => {
  [site, browser] = await Promise.all([startStandInSite(), launchChromium()]);
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await site?.close();
});

async function lastReport(page: Page): Promise<Zones | undefined> {
  const calls = await hostCalls(page);
  return calls.filter((call) => call.cmd === 'update_interaction_zones').at(-1)?.args as Zones | undefined;
}

it('the sign-in dialog takes the whole overlay; signed in, a toast card takes exactly its own rectangle', async () => {
  context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const { page, errors } = await openInsideHost(context, `${site.url}/`);

  await page.getByRole('dialog').waitFor();
  await expect.poll(async () => (await lastReport(page))?.mode).toBe('dashboard');
  expect((await lastReport(page))?.zones).toEqual([
    { id: expect.stringMatching(/^dynamic-zone-\d+$/), x: 0, y: 0, width: 1280, height: 720 },
  ]);

  // This device has been through the first-run tutorial, which would take the whole overlay.
  await page.evaluate(() => localStorage.setItem('pivra-software-initial-onboarding-completed', 'true'));
  await signInThroughLink(page, { sub: 'g-zones', email: 'zones@example.com', name: 'Zone Test' });
  // Only the guide orb: the zone it registers around itself, and its marked button.
  await expect
    .poll(async () => {
      const report = await lastReport(page);
      return report && { ids: report.zones.map((zone) => zone.id).sort(), mode: report.mode };
    })
    .toEqual({ ids: ['guide-orb-button', 'guide-orb-container'], mode: 'floating' });

  await page.evaluate(() =>
    window.dispatchEvent(new CustomEvent('pivra-toast', { detail: { title: 'Saved', message: 'Your note is safe.' } })),
  );
  const card = page.getByRole('status');
  await card.waitFor();
  // Once it has sprung in, the card's rectangle is what the host was last told.
  await expect
    .poll(async () => {
      const box = await card.evaluate((el) => {
        const { x, y, width, height } = el.getBoundingClientRect();
        return { x, y, width, height };
      });
      const zones = ((await lastReport(page))?.zones ?? []).filter((zone) => !zone.id.startsWith('guide-orb-'));
      const [zone] = zones;
      const same =
        zones.length === 1 && zone.x === box.x && zone.y === box.y && zone.width === box.width && zone.height === box.height;
      return same ? 'matches' : JSON.stringify({ box, zones });
    }, { timeout: 5_000 })
    .toBe('matches');
  expect((await lastReport(page))?.mode).toBe('floating');
  expect(errors).toEqual([]);
});
