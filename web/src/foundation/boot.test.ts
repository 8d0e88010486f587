import { afterEach, describe, expect, it } from 'vitest';
import { bootElapsedMs } from './boot';

describe('bootElapsedMs', () => {
  afterEach(() => {
    delete window.__PIVRA_BOOT_T0__;
  });

  it.each([
    { marker: 100.2, now: 350.7, expected: 251 },
    { marker: undefined, now: 42.4, expected: 42 },
    { marker: 'not a number', now: 42.6, expected: 43 },
    { marker: Number.NaN, now: 10, expected: 10 },
  ])('marker $marker at $now → $expected', ({ marker, now, expected }) => {
    if (marker !== undefined) (window as unknown as Record<string, unknown>).__PIVRA_BOOT_T0__ = marker;
    expect(bootElapsedMs(now)).toBe(expected);
  });
});
