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
  const fake = installFakeHost({ get_active_context: () => null });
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

// The host sends a context when the window in front changes: the one in front when the page starts
// listening was sent before it listened (at the program's start, or before a reload).
it('asks for the context sent before it listened, once it listens', async () => {
  const fake = installFakeHost({ get_active_context: () => code });
  const { result } = renderHook(() => useActiveContext());
  await vi.waitFor(() => expect(result.current).toEqual(code));
  const asked = fake.calls.filter((call) => call.cmd === 'get_active_context');
  expect(asked).toHaveLength(1);
  expect(fake.listenerCount('active-context-update')).toBe(1);
});

it('keeps an event that came while it asked over the older answer', async () => {
  let answer!: (context: ActiveContext) => void;
  const fake = installFakeHost({ get_active_context: () => new Promise((resolve) => (answer = resolve)) });
  const { result } = renderHook(() => useActiveContext());
  await vi.waitFor(() => expect(fake.calls.some((call) => call.cmd === 'get_active_context')).toBe(true));
  const browser = { ...code, process: 'firefox', url: 'https://example.test/' };
  act(() => fake.emit('active-context-update', browser));
  await act(async () => answer(code));
  expect(result.current).toEqual(browser);
});

it('stays null when the host has sent no context yet, or cannot answer', async () => {
  for (const command of [() => null, () => Promise.reject('no such command')]) {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = installFakeHost({ get_active_context: command });
    const { result, unmount } = renderHook(() => useActiveContext());
    await vi.waitFor(() => expect(fake.calls.some((call) => call.cmd === 'get_active_context')).toBe(true));
    await act(async () => {});
    expect(result.current).toBeNull();
    act(() => fake.emit('active-context-update', code));
    expect(result.current).toEqual(code);
    unmount();
  }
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
