import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium, moduleScript, serveDist } from './harness';

// jsdom has no drawing surface, so the compressors are checked in chromium.

let server: Awaited<ReturnType<typeof serveDist>>;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  server = await serveDist();
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.url + '/');
  await page.addScriptTag({ content: await moduleScript('src/foundation/utils/images.ts', 'PivraImages') });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

type Images = typeof import('../../src/foundation/utils/images');

interface Outcome {
  prefix: string;
  width: number;
  height: number;
  unchanged: boolean;
}

/** Draws a PNG of the given size, compresses it and measures what comes back. */
function compressPng(width: number, height: number, options: { bare?: boolean; maxSize?: number } = {}): Promise<Outcome> {
  return page.evaluate(
    async ({ width, height, bare, maxSize }) => {
      const images = (window as unknown as { PivraImages: Images }).PivraImages;
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#3b82f6';
      context.fillRect(0, 0, width, height);
      const png = canvas.toDataURL('image/png');
      const input = bare ? png.slice(png.indexOf(',') + 1) : png;

      const output = await images.compressBase64Image(input, maxSize);
      const picture = new Image();
      await new Promise((resolve, reject) => {
        picture.onload = resolve;
        picture.onerror = reject;
        picture.src = output;
      });
      return {
        prefix: output.slice(0, output.indexOf(',') + 1),
        width: picture.naturalWidth,
        height: picture.naturalHeight,
        unchanged: output === input,
      };
    },
    { width, height, bare: options.bare ?? false, maxSize: options.maxSize },
  );
}

it.each([
  { size: [3000, 1500], options: {}, expected: [1200, 600] },
  { size: [1500, 3000], options: {}, expected: [600, 1200] },
  { size: [100, 50], options: {}, expected: [100, 50] },
  { size: [3000, 1500], options: { bare: true }, expected: [1200, 600] },
  { size: [1000, 333], options: { maxSize: 800 }, expected: [800, 266] },
])('compressBase64Image of a $size.0 x $size.1 PNG $options gives a JPEG of $expected.0 x $expected.1', async ({ size, options, expected }) => {
  const outcome = await compressPng(size[0], size[1], options);
  expect(outcome).toEqual({ prefix: 'data:image/jpeg;base64,', width: expected[0], height: expected[1], unchanged: false });
});

it('compressBase64Image answers "" for nothing and its input for what does not decode', async () => {
  const answers = await page.evaluate(async () => {
    const images = (window as unknown as { PivraImages: Images }).PivraImages;
    return [await images.compressBase64Image(''), await images.compressBase64Image('data:image/png;base64,AAAA'), await images.compressBase64Image('bm90IGEgcGljdHVyZQ==')];
  });
  expect(answers).toEqual(['', 'data:image/png;base64,AAAA', 'bm90IGEgcGljdHVyZQ==']);
});

it('compressImageAndGetBase64 makes a JPEG of at most 800 pixels from a file, and keeps what it cannot draw', async () => {
  const answers = await page.evaluate(async () => {
    const images = (window as unknown as { PivraImages: Images }).PivraImages;
    const canvas = document.createElement('canvas');
    canvas.width = 1600;
    canvas.height = 400;
    canvas.getContext('2d')!.fillRect(0, 0, 1600, 400);
    const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
    const output = await images.compressImageAndGetBase64(new File([blob], 'shot.png', { type: 'image/png' }));
    const picture = new Image();
    await new Promise((resolve) => {
      picture.onload = resolve;
      picture.src = output;
    });
    const text = await images.compressImageAndGetBase64(new File(['hello'], 'notes.txt', { type: 'text/plain' }));
    return { prefix: output.slice(0, 23), width: picture.naturalWidth, height: picture.naturalHeight, text };
  });
  expect(answers).toEqual({ prefix: 'data:image/jpeg;base64,', width: 800, height: 200, text: 'data:text/plain;base64,aGVsbG8=' });
});

it('decodePicture gives a canvas of the picture, from a data URL or a blob, that can be read more than once', async () => {
  const answers = await page.evaluate(async () => {
    const images = (window as unknown as { PivraImages: Images }).PivraImages;
    const source = document.createElement('canvas');
    source.width = 3;
    source.height = 2;
    const pen = source.getContext('2d')!;
    const colours = ['#ff0000', '#00ff00', '#0000ff', '#ffff00', '#00ffff', '#ff00ff'];
    colours.forEach((colour, i) => {
      pen.fillStyle = colour;
      pen.fillRect(i % 3, Math.floor(i / 3), 1, 1);
    });
    const png = source.toDataURL('image/png');
    const blob = await (await fetch(png)).blob();
    const read = (canvas: HTMLCanvasElement | null) => {
      if (!canvas) return null;
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      copy.getContext('2d')!.drawImage(canvas, 0, 0);
      return [canvas.width, canvas.height, ...copy.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data];
    };
    const fromAddress = await images.decodePicture(png);
    return {
      twice: [read(fromAddress), read(fromAddress)],
      fromBlob: read(await images.decodePicture(blob)),
      expected: [3, 2, ...pen.getImageData(0, 0, 3, 2).data],
      broken: await images.decodePicture('data:image/png;base64,AAAA'),
    };
  });
  expect(answers.twice).toEqual([answers.expected, answers.expected]);
  expect(answers.fromBlob).toEqual(answers.expected);
  expect(answers.broken).toBeNull();
});
