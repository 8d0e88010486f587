import { render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { lazyView, preloadAll, schedulePreloadAll } from './lazyViews';

afterEach(() => {
  vi.useRealTimers();
});

it('a lazy view is the export of its name from the chunk', async () => {
  const Greeting = lazyView<{ name: string }>(async () => ({ Greeting: ({ name }: { name: string }) => <p>Hello {name}</p> }), 'Greeting');
  render(
    <Suspense fallback={<p>loading</p>}>
      <Greeting name="Ada" />
    </Suspense>,
  );
  expect(screen.getByText('loading')).toBeTruthy();
  expect(await screen.findByText('Hello Ada')).toBeTruthy();
});

it('preloadAll starts every chunk and ignores failures', async () => {
  const loaders = [vi.fn(async () => ({})), vi.fn(async () => Promise.reject(new Error('offline'))), vi.fn(async () => ({}))];
  await expect(preloadAll(loaders)).resolves.toBeUndefined();
  for (const load of loaders) expect(load).toHaveBeenCalledTimes(1);
});

describe('schedulePreloadAll', () => {
  // The page's frames, run by the test.
  function stubFrames() {
    const frames = new Map<number, () => void>();
    let next = 1;
    vi.stubGlobal('requestAnimationFrame', (run: () => void) => {
      frames.set(next, run);
      return next++;
    });
    vi.stubGlobal('cancelAnimationFrame', (handle: number) => frames.delete(handle));
    return () => {
      const due = [...frames.values()];
      frames.clear();
      due.forEach((run) => run());
    };
  }

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('waits for the next frame, then uses the first idle moment with a 5 s deadline', () => {
    const drawFrame = stubFrames();
    const requested: Array<{ run: () => void; options?: IdleRequestOptions }> = [];
    vi.stubGlobal('requestIdleCallback', (run: () => void, options?: IdleRequestOptions) => requested.push({ run, options }));
    const cancelIdle = vi.fn();
    vi.stubGlobal('cancelIdleCallback', cancelIdle);
    const preload = vi.fn(async () => {});

    const cancel = schedulePreloadAll(preload);
    // A hidden page draws no frame: nothing is fetched before the window shows.
    expect(requested).toHaveLength(0);
    drawFrame();
    expect(requested).toHaveLength(1);
    expect(requested[0].options).toEqual({ timeout: 5_000 });
    expect(preload).not.toHaveBeenCalled();
    requested[0].run();
    expect(preload).toHaveBeenCalledTimes(1);

    cancel();
    expect(cancelIdle).toHaveBeenCalledWith(1);
  });

  it('cancelled before the frame, asks for no idle moment', () => {
    const drawFrame = stubFrames();
    const requestIdle = vi.fn();
    vi.stubGlobal('requestIdleCallback', requestIdle);
    const preload = vi.fn(async () => {});

    schedulePreloadAll(preload)();
    drawFrame();
    expect(requestIdle).not.toHaveBeenCalled();
    expect(preload).not.toHaveBeenCalled();
  });

  it('without idle callbacks waits 3.5 s after the frame; cancelling before stops it', () => {
    vi.useFakeTimers();
    const drawFrame = stubFrames();
    vi.stubGlobal('requestIdleCallback', undefined);
    const preload = vi.fn(async () => {});

    schedulePreloadAll(preload);
    drawFrame();
    vi.advanceTimersByTime(3_499);
    expect(preload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(preload).toHaveBeenCalledTimes(1);

    const cancel = schedulePreloadAll(preload);
    drawFrame();
    cancel();
    vi.advanceTimersByTime(10_000);
    expect(preload).toHaveBeenCalledTimes(1);
  });
});
