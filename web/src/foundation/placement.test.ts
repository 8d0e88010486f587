import { describe, expect, it } from 'vitest';
import { keepInView, placeNear, pointBox, SCREEN_MARGIN, type Beside, type Box, type Size } from './placement';

const SCREEN: Size = { width: 1920, height: 1080 };
const M = SCREEN_MARGIN;

describe('keepInView', () => {
  it.each<[string, { left: number; top: number }, Size, { left: number; top: number }]>([
    ['inside stays where it is', { left: 100, top: 200 }, { width: 300, height: 100 }, { left: 100, top: 200 }],
    ['over the top edge comes down to the margin', { left: 100, top: -120 }, { width: 300, height: 100 }, { left: 100, top: M }],
    ['over the left edge comes right', { left: -50, top: 200 }, { width: 300, height: 100 }, { left: M, top: 200 }],
    ['over the right edge comes left', { left: 1800, top: 200 }, { width: 300, height: 100 }, { left: 1920 - 300 - M, top: 200 }],
    ['over the bottom edge comes up', { left: 100, top: 1050 }, { width: 300, height: 100 }, { left: 100, top: 1080 - 100 - M }],
    ['over a corner comes in on both axes', { left: 1900, top: 1070 }, { width: 300, height: 100 }, { left: 1612, top: 972 }],
    ['larger than the screen keeps its top left on it', { left: -10, top: -10 }, { width: 2500, height: 1500 }, { left: M, top: M }],
    ['not measured yet counts as a point', { left: 1950, top: -4 }, { width: 0, height: 0 }, { left: 1920 - M, top: M }],
  ])('%s', (_, wanted, size, corner) => {
    expect(keepInView(wanted, size, SCREEN)).toEqual(corner);
  });

  it('takes another margin when asked', () => {
    expect(keepInView({ left: -5, top: -5 }, { width: 10, height: 10 }, SCREEN, 20)).toEqual({ left: 20, top: 20 });
  });
});

describe('placeNear', () => {
  const bubble: Size = { width: 300, height: 120 };
  const above: Beside = { side: 'above', align: 'centre', gap: 40 };
  const below: Beside = { side: 'below', align: 'start' };

  it.each<[string, Box, Size, Beside, { left: number; top: number }]>([
    ['above a point in the middle, centred', pointBox(960, 540), bubble, above, { left: 810, top: 380 }],
    // The AI status bubble of an action started near the top edge: under the point, whole.
    ['a point near the top edge puts it under the point', pointBox(960, 60), bubble, above, { left: 810, top: 100 }],
    ['a point at the top left corner: under it and in from the left', pointBox(5, 5), bubble, above, { left: M, top: 45 }],
    ['a point near the right edge: moved left, still above', pointBox(1900, 540), bubble, above, { left: 1920 - 300 - M, top: 380 }],
    ['below an element, left edges lined up', { left: 200, top: 300, width: 10, height: 20 }, bubble, below, { left: 200, top: 320 }],
    ['below an element at the bottom edge goes above it', { left: 200, top: 1000, width: 10, height: 20 }, bubble, below, { left: 200, top: 880 }],
    [
      'no room on either side: the side with more room, then inside the screen',
      { left: 200, top: 500, width: 10, height: 20 },
      { width: 300, height: 700 },
      below,
      { left: 200, top: 1080 - 700 - M },
    ],
    ['lined up on the right edges', { left: 500, top: 300, width: 100, height: 20 }, bubble, { side: 'below', align: 'end', gap: 4 }, { left: 300, top: 324 }],
  ])('%s', (_, anchor, size, beside, corner) => {
    expect(placeNear(anchor, size, SCREEN, beside)).toEqual(corner);
  });

  it('whatever the point and size, the result lies whole on the screen when it can', () => {
    const sizes: Size[] = [{ width: 0, height: 0 }, { width: 320, height: 400 }, { width: 1000, height: 900 }];
    for (let x = -100; x <= 2020; x += 101) {
      for (let y = -100; y <= 1180; y += 97) {
        for (const size of sizes) {
          for (const side of ['above', 'below'] as const) {
            const { left, top } = placeNear(pointBox(x, y), size, SCREEN, { side, align: 'centre', gap: 40 });
            expect(left).toBeGreaterThanOrEqual(M);
            expect(top).toBeGreaterThanOrEqual(M);
            expect(left + size.width).toBeLessThanOrEqual(SCREEN.width - M);
            expect(top + size.height).toBeLessThanOrEqual(SCREEN.height - M);
          }
        }
      }
    }
  });
});
