import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoteRecord } from '../../foundation/types';
import { testNote } from '../../testing/notes';
import { contextOrigin, followTarget, keepInSight, placementMatches, resizeStep, type PlacementContext } from './placement';
import { useNotePlacement, type NotePlacementInput } from './useNotePlacement';

const PAGE = { width: 1920, height: 1080 };
const ctx = (fields: Partial<PlacementContext> = {}): PlacementContext => ({
  process: 'gedit',
  title: 'draft.txt - gedit',
  pid: 1,
  x: 100,
  y: 100,
  width: 800,
  height: 600,
  is_minimized: false,
  ...fields,
});

describe('placement rules', () => {
  it.each([
    // x, y, width, height -> x, y
    [2500, 10, 300, 200, 1820, 10],
    [-500, 10, 400, 200, 0, 10],
    [-350, 10, 400, 200, -350, 10], // partly on the page
    [10, -30, 300, 200, 10, -30],
    [10, -50, 300, 200, 10, 0],
    [10, 1200, 300, 200, 10, 980],
    [Number.NaN, Number.NaN, 400, 200, 760, 440],
  ])('keeps %d,%d (%dx%d) in sight at %d,%d', (x, y, width, height, ex, ey) => {
    expect(keepInSight({ x, y, width, height }, PAGE)).toEqual({ x: ex, y: ey });
  });

  it('never resizes below 280 x 160 and grows again from the floor', () => {
    let size = { width: 400, height: 300 };
    size = resizeStep(size, -1000, -1000);
    expect(size).toEqual({ width: 280, height: 160 });
    expect(resizeStep(size, 20, 5)).toEqual({ width: 300, height: 165 });
  });

  it('follows only moves of more than a pixel that stay on the page', () => {
    const local = { x: 100, y: 100, width: 300, height: 200 };
    expect(followTarget(local, { x: 1, y: 0 }, { x: 100, y: 100 }, PAGE)).toBeNull();
    expect(followTarget(local, { x: 2, y: 0 }, { x: 100, y: 100 }, PAGE)).toEqual({ x: 102, y: 100 });
    expect(followTarget(local, { x: 2000, y: 0 }, { x: 100, y: 100 }, PAGE)).toBeNull();
  });

  it('counts the window origin from the overlay corner, in page pixels', () => {
    expect(contextOrigin(ctx({ x: 2020, y: 60 }), 1, { x: 1920, y: 0 })).toEqual({ x: 100, y: 60 });
    expect(contextOrigin(ctx({ x: 400, y: 200 }), 2)).toEqual({ x: 200, y: 100 });
    expect(contextOrigin(ctx({ x: Number.NaN }), 1)).toBeNull();
    expect(contextOrigin(null, 1)).toBeNull();
  });

  it.each([
    [{ type: 'process', identifier: '/usr/bin/gedit' }, true],
    [{ type: 'process', identifier: 'draft' }, false], // no title fallback for processes
    [{ type: 'window', identifier: 'DRAFT.txt' }, true],
    [{ type: 'window', identifier: '' }, false],
    [{ type: 'none', identifier: '' }, false],
    [{ type: 'desktop', identifier: '' }, false],
  ] as const)('binding %j matches: %s', (binding, expected) => {
    expect(placementMatches(ctx(), binding)).toBe(expected);
  });
});

describe('useNotePlacement', () => {
  let updates: Array<Partial<NoteRecord>>;
  let claims: string[];
  let releases: number;

  beforeEach(() => {
    vi.useFakeTimers();
    updates = [];
    claims = [];
    releases = 0;
  });
  afterEach(() => vi.useRealTimers());

  function setup(note: NoteRecord, context: PlacementContext | null, extra: Partial<NotePlacementInput> = {}) {
    const input = (n: NoteRecord, c: PlacementContext | null): NotePlacementInput => ({
      note: n,
      activeContext: c,
      updateNote: (_id, patch) => updates.push(patch),
      bringToFront: () => {},
      followWindow: true,
      claimInteractionMode: (mode) => {
        claims.push(mode);
        return () => void releases++;
      },
      pixelRatio: 1,
      page: () => PAGE,
      ...extra,
    });
    const hook = renderHook(({ n, c }) => useNotePlacement(input(n, c)), { initialProps: { n: note, c: context } });
    return { ...hook, update: (n: NoteRecord, c: PlacementContext | null) => hook.rerender({ n, c }) };
  }

  const bound = testNote('a', {
    x: 300,
    y: 200,
    contextBinding: { type: 'process', identifier: 'gedit' },
    relativeX: 200,
    relativeY: 100,
  });

  it('follows the window: 1 px is ignored, 2 px moves, one store 150 ms after the last move', () => {
    const { result, update } = setup(bound, ctx());
    expect(result.current.rect).toMatchObject({ x: 300, y: 200 });
    update(bound, ctx({ x: 101 }));
    expect(result.current.rect.x).toBe(300);
    update(bound, ctx({ x: 102 }));
    expect(result.current.rect.x).toBe(302);
    act(() => vi.advanceTimersByTime(100));
    update(bound, ctx({ x: 110 }));
    act(() => vi.advanceTimersByTime(149));
    expect(updates).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(updates).toEqual([{ x: 310, y: 200 }]);
  });

  it('follows on a second monitor from the overlay corner; a window on another monitor is not followed', () => {
    const { result, update } = setup(bound, ctx({ x: 2020 }), { overlayPosition: { x: 1920, y: 0 } });
    expect(result.current.rect).toMatchObject({ x: 300, y: 200 });
    update(bound, ctx({ x: 2040 }));
    expect(result.current.rect.x).toBe(320);
    update(bound, ctx({ x: 20 }));
    expect(result.current.rect.x).toBe(320);
  });

  it('a dropped note stays put while the store catches up, and the drop is one store', () => {
    const { result, update } = setup(testNote('a', { x: 10, y: 10 }), null);
    act(() => result.current.startDrag({ button: 0, clientX: 20, clientY: 20, preventDefault() {} } as never));
    expect(claims).toEqual(['dashboard']);
    act(() => {
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: 520, clientY: 320 }));
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: 620, clientY: 420 }));
    });
    expect(result.current.rect).toMatchObject({ x: 610, y: 410 });
    expect(updates).toEqual([]);
    act(() => window.dispatchEvent(new MouseEvent('mouseup')));
    expect(updates).toEqual([{ x: 610, y: 410, width: 400, height: 300 }]);
    expect(releases).toBe(1);
    // An unrelated change arrives before the store has the new place: the note does not jump back.
    update(testNote('a', { x: 10, y: 10, title: 'x' }), null);
    expect(result.current.rect).toMatchObject({ x: 610, y: 410 });
    update(testNote('a', { x: 610, y: 410 }), null);
    expect(result.current.rect).toMatchObject({ x: 610, y: 410 });
    expect(updates).toHaveLength(1);
  });

  it('a drop on the bound window stores the offset from it; a right press does not drag', () => {
    const { result } = setup(bound, ctx());
    act(() => result.current.startDrag({ button: 2, clientX: 0, clientY: 0, preventDefault() {} } as never));
    expect(claims).toEqual([]);
    act(() => result.current.startDrag({ button: 0, clientX: 310, clientY: 210, preventDefault() {} } as never));
    act(() => {
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: 410, clientY: 260 }));
      window.dispatchEvent(new MouseEvent('mouseup'));
    });
    expect(updates.at(-1)).toEqual({ x: 400, y: 250, width: 400, height: 300, relativeX: 300, relativeY: 150 });
  });

  it('resizes from the grip down to the floor and releases its hold when the note goes away', () => {
    const { result, unmount } = setup(testNote('a', { x: 10, y: 10 }), null);
    act(() => result.current.startResize({ button: 1, clientX: 400, clientY: 300, preventDefault() {}, stopPropagation() {} } as never));
    act(() => window.dispatchEvent(new MouseEvent('mousemove', { clientX: -600, clientY: 300 })));
    expect(result.current.rect.width).toBe(280);
    act(() => window.dispatchEvent(new MouseEvent('mousemove', { clientX: -550, clientY: 300 })));
    expect(result.current.rect.width).toBe(330);
    unmount();
    expect(releases).toBe(1);
  });

  it('pulls a note back onto the page and stores the place; binding "none" removes the offsets', () => {
    const { result } = setup(testNote('a', { x: 2500, y: 10, width: 300, relativeX: 5, relativeY: 6 }), null);
    expect(result.current.rect.x).toBe(1820);
    expect(updates).toContainEqual({ x: 1820, y: 10 });
    expect(updates).toContainEqual({ relativeX: undefined, relativeY: undefined });
  });

  it('binding a note to the window in front stores its offset from there', () => {
    const free = testNote('a', { x: 300, y: 250 });
    const { update } = setup(free, ctx());
    update({ ...free, contextBinding: { type: 'process', identifier: 'gedit' } }, ctx());
    expect(updates).toContainEqual({ relativeX: 200, relativeY: 150 });
  });
});
