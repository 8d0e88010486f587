import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { FAQ, SITE_TITLE } from '../../src/site/content';
import { DOWNLOAD_STUB, startWebHost, type WebHost } from '../stand-ins/webHost';
import { launchChromium, webDir } from './harness';

// The public site as a browser gets it from the web host: the pre-rendered page for every path,
// taken over by the entry script.

const HERO = /^Stop switching\.\s*Start summoning\.$/;
// Views that only the desktop loads, each in a chunk of its own.
const DESKTOP_CHUNK = /^\/assets\/(Dashboard|Note|FloatingDictionary|CaptureOverlay|InteractiveOCROverlay)-[\w-]+\.js$/;

let host: WebHost;
let browser: Browser;
let context: BrowserContext | undefined;

beforeAll(async () => {
  host = await startWebHost(`${webDir}dist`);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await host?.close();
});

afterEach(async () => {
  await context?.close();
  context = undefined;
});

interface OpenedSite {
  page: Page;
  errors: string[];
  requests: string[];
}

// Records the addresses the link opener hands to a link instead of following them.
function recordOpenedLinks() {
  const opened: string[] = [];
  (window as unknown as { openedLinks: string[] }).openedLinks = opened;
  HTMLAnchorElement.prototype.click = function click(this: HTMLAnchorElement) {
    opened.push(this.href);
  };
}

async function openSite(
  path: string,
  { width = 1280, withoutClipboard = false }: { width?: number; withoutClipboard?: boolean } = {},
): Promise<OpenedSite> {
  context = await browser.newContext({ viewport: { width, height: 800 } });
  if (!withoutClipboard) await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.url });
  const page = await context.newPage();
  const opened: OpenedSite = { page, errors: [], requests: [] };
  page.on('console', (message) => {
    if (message.type() === 'error') opened.errors.push(message.text());
  });
  page.on('pageerror', (error) => opened.errors.push(error.message));
  page.on('request', (request) => opened.requests.push(request.url()));
  await page.addInitScript(recordOpenedLinks);
  if (withoutClipboard) {
    await page.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined });
    });
  }
  await page.goto(host.url + path);
  return opened;
}

// The page is taken over once a press changes it: the FAQ's first button opens its answer.
async function waitUntilInteractive(page: Page) {
  const first = page.getByRole('button', { name: FAQ[0].question });
  await expect
    .poll(
      async () => {
        if ((await first.getAttribute('aria-expanded')) !== 'true') await first.click();
        return first.getAttribute('aria-expanded');
      },
      { timeout: 20_000, interval: 250 },
    )
    .toBe('true');
  await first.click();
  await expect.poll(() => first.getAttribute('aria-expanded')).toBe('false');
}

const heroHeading = (page: Page) => page.getByRole('heading', { level: 1, name: HERO });

describe('the raw page', () => {
  it('is the pre-rendered site at every path, with its head, hero, questions and no-script block', async () => {
    for (const path of ['/', '/index.html', '/pricing/plans?ref=x']) {
      const response = await fetch(host.url + path);
      expect(response.headers.get('content-type')).toBe('text/html; charset=utf-8');
      const html = await response.text();
      expect(html).toContain('Stop switching.');
      for (const { question } of FAQ) expect(html).toContain(question);
      expect(html).toContain('Requires Linux with X11');
      expect(html).toContain('<h2>Core Features</h2>');
      expect(html).not.toContain('<video');
    }
    const download = await fetch(`${host.url}/api/download`);
    expect([download.status, await download.text()]).toEqual([200, DOWNLOAD_STUB]);
  });

  it('carries the search-engine head and four blocks of structured data that repeat the shown questions', async () => {
    const { page } = await openSite('/');
    await heroHeading(page).waitFor();
    const head = await page.evaluate(() => {
      const content = (selector: string) => document.head.querySelector<HTMLMetaElement>(selector)?.content;
      return {
        title: document.title,
        robots: content('meta[name="robots"]'),
        theme: content('meta[name="theme-color"]'),
        canonical: document.head.querySelector<HTMLLinkElement>('link[rel="canonical"]')?.href,
        ogImage: content('meta[property="og:image"]'),
        ogImageAlt: content('meta[property="og:image:alt"]'),
        card: content('meta[name="twitter:card"]'),
        icon: document.head.querySelector<HTMLLinkElement>('link[rel="icon"]')?.getAttribute('href'),
        blocks: Array.from(document.querySelectorAll('script[type="application/ld+json"]')).map((script) =>
          JSON.parse(script.textContent ?? ''),
        ),
      };
    });
    expect(head).toMatchObject({
      title: SITE_TITLE,
      robots: 'index, follow, max-image-preview:large, max-snippet:-1, max-video-preview:-1',
      theme: '#030303',
      canonical: 'https://pivra.app/',
      ogImage: 'https://pivra.app/app-icon.png',
      ogImageAlt: 'Pivra Desktop logo',
      card: 'summary_large_image',
      icon: '/app-icon.png',
    });
    expect(head.blocks.map((block) => block['@type'])).toEqual(['Organization', 'WebSite', 'SoftwareApplication', 'FAQPage']);
    expect(head.blocks[2]).toMatchObject({
      operatingSystem: 'Linux (X11)',
      applicationCategory: 'BusinessApplication',
      downloadUrl: 'https://pivra.app/api/download',
    });

    // The structured questions are the ones the page shows, answers included.
    const shown = [];
    for (const { question } of FAQ) {
      const button = page.getByRole('button', { name: question });
      await button.click();
      await expect.poll(() => button.getAttribute('aria-expanded'), { timeout: 20_000 }).toBe('true');
      const answer = await button.evaluate((el) => el.parentElement!.querySelector('p')?.textContent);
      shown.push({ '@type': 'Question', name: await button.innerText(), acceptedAnswer: { '@type': 'Answer', text: answer } });
    }
    expect(head.blocks[3].mainEntity).toEqual(shown);
  });

  it('serves the crawler files made from the site address', async () => {
    const robots = await (await fetch(`${host.url}/robots.txt`)).text();
    const lines = robots.split('\n');
    expect(lines.slice(0, 3)).toEqual(['User-agent: *', 'Allow: /', 'Disallow: /api/']);
    for (const agent of ['GPTBot', 'ClaudeBot', 'PerplexityBot', 'CCBot', 'Applebot-Extended']) {
      expect(lines[lines.indexOf(`User-agent: ${agent}`) + 1]).toBe('Allow: /');
    }
    expect(lines.filter(Boolean).at(-1)).toBe('Sitemap: https://pivra.app/sitemap.xml');

    const { page } = await openSite('/');
    const sitemap = await page.evaluate(async () => {
      const xml = new DOMParser().parseFromString(await (await fetch('/sitemap.xml')).text(), 'application/xml');
      const urls = Array.from(xml.getElementsByTagNameNS('http://www.sitemaps.org/schemas/sitemap/0.9', 'url'));
      const field = (url: Element, name: string) => url.getElementsByTagName(name)[0]?.textContent;
      return {
        parsed: xml.getElementsByTagName('parsererror').length === 0,
        urls: urls.map((url) => [field(url, 'loc'), field(url, 'changefreq'), field(url, 'priority')]),
      };
    });
    expect(sitemap).toEqual({ parsed: true, urls: [['https://pivra.app/', 'weekly', '1.0']] });
  });
});

describe('in the browser', () => {
  it.each(['/', '/features/anything'])('%s shows the main page, taken over without an error or a desktop chunk', async (path) => {
    const { page, errors, requests } = await openSite(path);
    await heroHeading(page).waitFor();
    await waitUntilInteractive(page);
    expect(await page.locator('video').count()).toBe(0); // this build names no media host
    expect(requests.filter((url) => new URL(url).origin !== host.url)).toEqual([]);
    expect(requests.map((url) => new URL(url).pathname).filter((p) => DESKTOP_CHUNK.test(p))).toEqual([]);
    expect(errors).toEqual([]);
  });

  it('opens the legal pages from the footer, and a reload shows the main page again', async () => {
    const { page, errors } = await openSite('/');
    await waitUntilInteractive(page);
    await page.getByRole('button', { name: 'Privacy Policy' }).click();
    const legalHeading = page.getByRole('heading', { name: 'Privacy Policy' });
    await legalHeading.waitFor();
    expect(await heroHeading(page).count()).toBe(0);
    // Light text on the site's dark ground, whatever theme the desktop would use.
    expect(await legalHeading.evaluate((el) => getComputedStyle(el).color)).toBe('rgb(243, 244, 246)');

    await page.reload();
    await heroHeading(page).waitFor();
    await waitUntilInteractive(page);
    expect(await page.getByRole('heading', { name: 'Privacy Policy' }).count()).toBe(0);

    await page.getByRole('button', { name: 'Terms of Service' }).click();
    await page.getByRole('button', { name: 'Back to Home' }).click();
    await heroHeading(page).waitFor();
    expect(errors).toEqual([]);
  });

  it('opens and closes the answers independently', async () => {
    const { page } = await openSite('/');
    await waitUntilInteractive(page);
    const buttons = FAQ.map(({ question }) => page.getByRole('button', { name: question }));
    const answers = FAQ.map(({ answer }) => page.getByText(answer));
    const state = () => Promise.all(buttons.map((button) => button.getAttribute('aria-expanded')));
    expect(await state()).toEqual(['false', 'false', 'false', 'false']);

    await buttons[0].click();
    await buttons[2].click();
    await expect.poll(state).toEqual(['true', 'false', 'true', 'false']);
    await answers[2].waitFor();
    await buttons[0].click();
    await expect.poll(state).toEqual(['false', 'false', 'true', 'false']);
    await answers[0].waitFor({ state: 'detached' });
    expect(await answers[2].isVisible()).toBe(true);
  });

  it('on a narrow screen shows only the logo and the download button in the bar, and the page scrolls', async () => {
    const { page } = await openSite('/', { width: 375 });
    await waitUntilInteractive(page);
    const bar = page.locator('nav');
    expect(await bar.getByRole('link', { name: 'Features' }).isVisible()).toBe(false);
    expect(await bar.getByRole('link', { name: 'How it Works' }).isVisible()).toBe(false);
    expect(await bar.getByRole('img', { name: 'Pivra Desktop logo' }).isVisible()).toBe(true);
    expect(await bar.getByRole('link', { name: 'Download Pivra' }).getAttribute('href')).toBe('/api/download');

    await page.mouse.move(180, 400);
    await page.mouse.wheel(0, 2000);
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(0);
  });
});

describe('the support launcher', () => {
  const openPanel = async (page: Page) => {
    await page.getByRole('button', { name: 'Pivra Support' }).click();
    return page.getByRole('dialog', { name: 'Pivra Support' });
  };
  const opened = (page: Page) => page.evaluate(() => (window as unknown as { openedLinks: string[] }).openedLinks);

  it('opens the mail link and says the address was copied only when the clipboard took it', async () => {
    for (const withoutClipboard of [false, true]) {
      const { page } = await openSite('/', { withoutClipboard });
      await waitUntilInteractive(page);
      const panel = await openPanel(page);
      await panel.getByRole('link', { name: /Email/ }).click();
      await expect.poll(() => opened(page)).toEqual(['mailto:support@pivra.app']);
      if (withoutClipboard) {
        // Nothing was copied: the address stays on show to be written down.
        await page.waitForTimeout(300);
        expect(await panel.getByText('support@pivra.app').isVisible()).toBe(true);
        expect(await panel.getByText('Copied to clipboard!').count()).toBe(0);
      } else {
        await panel.getByText('Copied to clipboard!').waitFor();
        expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('support@pivra.app');
        await panel.getByText('support@pivra.app').waitFor({ timeout: 10_000 });
      }
      await context?.close();
      context = undefined;
    }
  });

  it('opens on the window event, opens the community through the link opener and keeps its presses to itself', async () => {
    const { page } = await openSite('/');
    await waitUntilInteractive(page);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('pivra-open-support')));
    const panel = page.getByRole('dialog', { name: 'Pivra Support' });
    await panel.waitFor();
    const pressesBeneath = await page.evaluate(() => {
      let count = 0;
      document.addEventListener('click', () => (count += 1));
      (window as unknown as { pressesBeneath: () => number }).pressesBeneath = () => count;
      return count;
    });
    await panel.getByRole('link', { name: /Discord/ }).click();
    await expect.poll(() => opened(page)).toEqual(['https://pivra.app/community']);
    expect(page.url()).toBe(`${host.url}/`);
    expect(await page.evaluate(() => (window as unknown as { pressesBeneath: () => number }).pressesBeneath())).toBe(pressesBeneath);

    await page.getByRole('button', { name: 'Close support' }).click();
    await panel.waitFor({ state: 'detached' });
  });
});
