import { act, renderHook } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { installFakeHost } from '../testing/fakeHost';
import type { HostEvent } from './host';
import { useActiveContext, type ActiveContext } from './index';

const code: ActiveContext = {
  process: 'code',
  title: 'main.tsx',
  pid: 42,
  x: 0,
  y: 0,
  width: 1920,
  height: 1080,
  is_minimized: false,
};

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__PIVRA_HOST__;
});

it('is null until the first active-context-update, then follows each one', async () => {
  const fake = installFakeHost();
  const { result, unmount } = renderHook(() => useActiveContext());
  expect(result.current).toBeNull();

  await vi.waitFor(() => expect(fake.listenerCount('active-context-update')).toBe(1));
  expect(result.current).toBeNull();

  act(() => fake.emit('active-context-update', code));
  expect(result.current).toEqual(code);
  const browser = { ...code, process: 'firefox', url: 'https://example.test/' };
  act(() => fake.emit('active-context-update', browser));
  expect(result.current).toEqual(browser);

  // Let the subscription settle, so that unmounting has a stop function at hand.
  await act(async () => {});
  unmount();
  expect(fake.listenerCount('active-context-update')).toBe(0);
});

it('stops a subscription that resolves only after the view has gone', async () => {
  const fake = installFakeHost();
  let resolveListen!: () => void;
  const stop = vi.fn();
  let handler: ((e: HostEvent<unknown>) => void) | undefined;
  fake.host.listen = (_event, h) => {
    handler = h as (e: HostEvent<unknown>) => void;
    return new Promise((resolve) => {
      resolveListen = () => resolve(stop);
    });
  };

  const { unmount } = renderHook(() => useActiveContext());
  unmount();
  expect(stop).not.toHaveBeenCalled();

  await act(async () => resolveListen());
  expect(stop).toHaveBeenCalledTimes(1);
  // A late event after unmounting must not touch the unmounted view.
  expect(() => handler?.({ event: 'active-context-update', id: 1, payload: code })).not.toThrow();
});

it('stays null in a plain browser', () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const { result } = renderHook(() => useActiveContext());
  expect(result.current).toBeNull();
});
