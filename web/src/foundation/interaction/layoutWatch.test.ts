import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FULL_SCAN_EVERY, watchLayout, type LayoutWatch } from './layoutWatch';

// The browser's list of animations, which jsdom does not have.
let running: { playState: string }[] = [];
let watch: LayoutWatch;

// Mutation records arrive in a microtask.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Which of the next `count` ticks scan. */
function ticks(count: number): boolean[] {
  return Array.from({ length: count }, () => watch.shouldScan());
}

beforeEach(async () => {
  running = [];
  (document as unknown as { getAnimations: () => unknown[] }).getAnimations = () => running;
  document.body.innerHTML = '<div id="panel" class="a"><span>text</span></div>';
  watch = watchLayout();
  expect(watch.shouldScan()).toBe(true); // the first tick: the page may have changed before
  await settle();
});

afterEach(() => {
  watch.dispose();
  delete (document as unknown as { getAnimations?: unknown }).getAnimations;
  document.body.innerHTML = '';
});

describe('the periodic scan at rest', () => {
  it('skips ticks while nothing changes, yet scans once in every full round', () => {
    const rest = [...Array(FULL_SCAN_EVERY - 1).fill(false), true];
    expect(ticks(FULL_SCAN_EVERY * 2)).toEqual([...rest, ...rest]);
  });

  const changes: [string, () => void][] = [
    ['an attribute', () => document.getElementById('panel')!.setAttribute('class', 'b')],
    ['an added node', () => document.body.append(document.createElement('p'))],
    ['a text', () => (document.querySelector('span')!.firstChild!.nodeValue = 'other')],
    ['a loaded image', () => document.body.dispatchEvent(new Event('load'))],
    ['the pointer over an element', () => document.getElementById('panel')!.dispatchEvent(new Event('pointerover', { bubbles: true }))],
    ['the focus', () => document.getElementById('panel')!.dispatchEvent(new Event('focusin', { bubbles: true }))],
    ['a finished transition', () => document.getElementById('panel')!.dispatchEvent(new Event('transitionend', { bubbles: true }))],
  ];
  it.each(changes)('%s makes the next tick scan, once', async (_, change) => {
    ticks(1);
    change();
    await settle();
    expect(ticks(2)).toEqual([true, false]);
  });

  it('scans every tick while an animation runs, and rests again after it', () => {
    ticks(1);
    running = [{ playState: 'finished' }, { playState: 'running' }];
    expect(ticks(3)).toEqual([true, true, true]);
    running = [{ playState: 'finished' }];
    expect(ticks(2)).toEqual([false, false]);
  });

  it('scans every tick where the browser cannot list its animations', () => {
    delete (document as unknown as { getAnimations?: unknown }).getAnimations;
    expect(ticks(3)).toEqual([true, true, true]);
  });

  it('is at rest once a scan has seen every change and nothing animates; tells of each change', async () => {
    const heard: string[] = [];
    watch.onChange(() => heard.push('change'));
    expect(watch.atRest()).toBe(true);
    document.body.append(document.createElement('p'));
    await settle();
    expect([watch.atRest(), heard]).toEqual([false, ['change']]);
    ticks(1);
    expect(watch.atRest()).toBe(true);
    running = [{ playState: 'running' }];
    expect(watch.atRest()).toBe(false);
  });

  it('hears nothing more once disposed', async () => {
    ticks(FULL_SCAN_EVERY); // a full round ends here
    watch.dispose();
    document.body.append(document.createElement('p'));
    await settle();
    expect(ticks(FULL_SCAN_EVERY - 1)).toEqual(Array(FULL_SCAN_EVERY - 1).fill(false));
  });
});
