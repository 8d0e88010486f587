import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { convergeToWindow, syncState, useScreenSync, type ScreenMetrics } from './useScreenSync';

// jsdom's viewport is 1024 × 768.
let host: FakeHost;
let metrics: Partial<ScreenMetrics> | Error;

const metricsOf = (logical_width: number, logical_height: number): ScreenMetrics => ({
  physical_x: 0,
  physical_y: 0,
  physical_width: Math.round(logical_width * 1.25),
  physical_height: Math.round(logical_height * 1.25),
  scale_factor: 1.25,
  logical_width,
  logical_height,
});

const calls = (name: string) => host.calls.filter((call) => call.cmd === name);

beforeEach(() => {
  vi.useFakeTimers();
  metrics = metricsOf(1024, 768);
  host = installFakeHost({
    get_screen_metrics: () => {
      if (metrics instanceof Error) throw metrics.message;
      return metrics;
    },
    update_window_state: () => null,
    recalibrate_window_bounds: () => metrics,
  });
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

describe('the fit check', () => {
  it.each([
    ['2 pixels wider', 1026, 768, false],
    ['3 pixels wider', 1027, 768, true],
    ['3 pixels higher', 1024, 771, true],
    ['a fraction that rounds to 1 pixel', 1025.4, 768, false],
    ['a half that rounds up to 3 pixels', 1026.5, 768, true],
  ])('a window %s than the viewport: recalibrates %s', async (_, width, height, recalibrates) => {
    metrics = metricsOf(width, height);
    let stop = false;
    const result = convergeToWindow(() => stop);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls('recalibrate_window_bounds')).toHaveLength(recalibrates ? 1 : 0);
    expect(calls('update_window_state')).toHaveLength(1);
    stop = true;
    await vi.advanceTimersByTimeAsync(150);
    expect(await result).toBe(!recalibrates);
  });

  it('asks again after each pause until the window fits, then says so', async () => {
    metrics = metricsOf(1280, 720);
    const result = convergeToWindow(() => false);
    await vi.advanceTimersByTimeAsync(0);
    expect(console.warn).toHaveBeenCalledWith(
      '[ScreenSync] Viewport 1024x768 != window 1280x720 — recalibrating (attempt 1/10)',
    );
    await vi.advanceTimersByTimeAsync(150);
    expect(calls('recalibrate_window_bounds')).toHaveLength(2);
    metrics = metricsOf(1024, 768);
    await vi.advanceTimersByTimeAsync(300);
    expect(await result).toBe(true);
    expect(calls('recalibrate_window_bounds')).toHaveLength(2);
    expect(console.info).toHaveBeenCalledWith('[ScreenSync] Fit verified (1024x768 @ scale 1.25)');
  });

  it.each([
    ['fails every time', new Error('Main window not found')],
    ['has no finite size', { ...metricsOf(1024, 768), logical_width: null as unknown as number }],
  ])('when the metrics query %s it waits through every pause, never refits, and gives up', async (_, answer) => {
    metrics = answer;
    let done: boolean | undefined;
    void convergeToWindow(() => false).then((result) => (done = result));
    await vi.advanceTimersByTimeAsync(24_049);
    expect(done).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(false);
    expect(calls('get_screen_metrics')).toHaveLength(10);
    expect(calls('recalibrate_window_bounds')).toEqual([]);
    expect(calls('update_window_state')).toEqual([]);
    expect(console.warn).toHaveBeenLastCalledWith(
      '[ScreenSync] Could not verify fit after max attempts — backend fit guardian keeps retrying.',
    );
  });
});

describe('the window state', () => {
  it.each([
    [2, { x: 100, y: 50 }, { scaleFactor: 2, x: 100, y: 50 }],
    [0, { x: NaN, y: 7 }, { scaleFactor: 1, x: 0, y: 7 }],
    [NaN, { x: 1, y: 2 }, { scaleFactor: 1, x: 1, y: 2 }],
    [0.05, { x: 1, y: Infinity }, { scaleFactor: 1, x: 1, y: 0 }],
  ])('scale %s at %o is reported as %o with the viewport size', async (scale, position, expected) => {
    host.window.scaleFactor = async () => scale;
    host.window.innerPosition = async () => position;
    await syncState();
    expect(calls('update_window_state').map((call) => call.args)).toEqual([{ ...expected, width: 1024, height: 768 }]);
  });

  it('a failure is a warning and nothing more', async () => {
    host.window.innerPosition = async () => {
      throw new Error('gone');
    };
    await expect(syncState()).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('[ScreenSync] Failed to sync window state:', expect.any(Error));
  });
});

it('the hook checks the fit once, follows resizes, and stops both when unmounted', async () => {
  metrics = metricsOf(1280, 720);
  const { result, unmount } = renderHook(() => useScreenSync());
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(calls('get_screen_metrics')).toHaveLength(1);
  // A second convergence while one runs answers at once.
  expect(await result.current.convergeScreenFit()).toBe(false);

  window.dispatchEvent(new Event('resize'));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(calls('update_window_state')).toHaveLength(2);

  unmount();
  await act(() => vi.advanceTimersByTimeAsync(30_000));
  expect(calls('get_screen_metrics')).toHaveLength(1);
  window.dispatchEvent(new Event('resize'));
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(calls('update_window_state')).toHaveLength(2);
});
