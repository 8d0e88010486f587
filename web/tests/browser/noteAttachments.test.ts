import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium, moduleScript, serveDist } from './harness';

// Folder drops and picture reduction need the real engine: jsdom has neither file-system entries
// nor a drawing surface.

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let page: Page;
let cdp: CDPSession;
let folder: string;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'pivra-drop-'));
  server = await serveDist();
  browser = await launchChromium();
  page = await browser.newPage();
  // File-system entries need an origin of their own: a served page, not a blank one.
  await page.goto(server.url + '/');
  await page.addScriptTag({ content: await moduleScript('src/notes/browser/attachments.ts', 'PivraAttachments') });
  cdp = await page.context().newCDPSession(page);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  rmSync(folder, { recursive: true, force: true });
});

type Attachments = typeof import('../../src/notes/browser/attachments');

/** Sets a drop zone over the page that hands what it receives to the panel's readers. */
async function armDropZone() {
  await page.evaluate(() => {
    const api = (window as unknown as { PivraAttachments: Attachments }).PivraAttachments;
    const zone = document.createElement('div');
    zone.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
    const state = window as unknown as { dropped?: { files: string[]; added: number; skipped: string[] } };
    state.dropped = undefined;
    zone.addEventListener('dragover', (event) => event.preventDefault());
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      void (async () => {
        const files = await api.filesFromDrop(event.dataTransfer!);
        const { added, skipped } = await api.attachmentsFromFiles(files);
        state.dropped = { files: files.map((file) => file.name).sort(), added: added.length, skipped };
      })();
    });
    document.body.append(zone);
  });
}

async function dropPaths(paths: string[]) {
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'] as const) {
    await cdp.send('Input.dispatchDragEvent', { type, x: 50, y: 50, data });
  }
  await page.waitForFunction(() => (window as unknown as { dropped?: unknown }).dropped !== undefined, null, { timeout: 30_000 });
  return page.evaluate(() => (window as unknown as { dropped: { files: string[]; added: number; skipped: string[] } }).dropped);
}

it('a dropped folder of more than 100 files, with a sub-folder, is read to its end', async () => {
  const project = join(folder, 'project');
  mkdirSync(join(project, 'nested'), { recursive: true });
  const expected: string[] = [];
  for (let i = 0; i < 140; i++) {
    writeFileSync(join(project, `note-${i}.md`), `# note ${i}`);
    expected.push(`note-${i}.md`);
  }
  for (let i = 0; i < 20; i++) {
    writeFileSync(join(project, 'nested', `deep-${i}.txt`), `deep ${i}`);
    expected.push(`deep-${i}.txt`);
  }
  writeFileSync(join(folder, 'loose.json'), '{}');
  expected.push('loose.json');
  await armDropZone();
  const dropped = await dropPaths([project, join(folder, 'loose.json')]);
  expect(dropped.files).toEqual(expected.sort());
  expect(dropped.added).toBe(161);
  expect(dropped.skipped).toEqual([]);
});

it('a wide picture is stored as an 800 px JPEG; one that does not decode keeps its own data', async () => {
  const outcome = await page.evaluate(async () => {
    const api = (window as unknown as { PivraAttachments: Attachments }).PivraAttachments;
    const canvas = document.createElement('canvas');
    canvas.width = 3000;
    canvas.height = 1000;
    canvas.getContext('2d')!.fillRect(0, 0, 3000, 1000);
    const png = await new Promise<Blob>((resolve) => canvas.toBlob((blob) => resolve(blob!), 'image/png'));
    const { added } = await api.attachmentsFromFiles([
      new File([png], 'wide.png', { type: 'image/png' }),
      new File(['not a picture'], 'broken.png', { type: 'image/png' }),
    ]);
    const picture = new Image();
    await new Promise((resolve) => {
      picture.onload = resolve;
      picture.src = added[0].data;
    });
    return {
      prefix: added[0].data.slice(0, 23),
      width: picture.naturalWidth,
      height: picture.naturalHeight,
      size: added[0].size === added[0].data.length,
      broken: added[1].data.startsWith('data:image/png;base64,'),
    };
  });
  expect(outcome).toEqual({ prefix: 'data:image/jpeg;base64,', width: 800, height: 267, size: true, broken: true });
});
