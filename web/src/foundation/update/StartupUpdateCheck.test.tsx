import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { StartupUpdateCheck } from './StartupUpdateCheck';
import { getPendingUpdate, setPendingUpdate } from './updateCheck';

const FLAG = 'pivra-update-available-version';
const RELEASE = { rid: 3, version: '0.3.0', current_version: '0.2.40', date: null, body: 'Fixes', raw_json: {} };

let host: FakeHost;
let answer: () => unknown;
let events: Array<{ available: boolean; version?: string }>;
const onEvent = (e: Event) => events.push((e as CustomEvent).detail);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.setItem(FLAG, '0.2.50'); // left by an earlier run
  setPendingUpdate(null);
  events = [];
  window.addEventListener('pivra-update-availability-changed', onEvent);
  host = installFakeHost({ 'plugin:updater|check': () => answer() });
});

afterEach(() => {
  host.uninstall();
  window.removeEventListener('pivra-update-availability-changed', onEvent);
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function passStartDelay() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(4000);
  });
}

it('checks once, 4 s after start: a release becomes the pending update and the stored flag', async () => {
  answer = () => RELEASE;
  render(<StartupUpdateCheck />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3999);
  });
  expect(host.calls).toEqual([]);
  await passStartDelay();
  expect(host.calls.map((c) => c.cmd)).toEqual(['plugin:updater|check']);
  expect(getPendingUpdate()?.version).toBe('0.3.0');
  expect(localStorage.getItem(FLAG)).toBe('0.3.0');
  expect(events).toEqual([{ available: true, version: '0.3.0' }]);
});

it('nothing newer clears the flag an earlier run stored', async () => {
  answer = () => null;
  render(<StartupUpdateCheck />);
  await passStartDelay();
  expect(localStorage.getItem(FLAG)).toBeNull();
  expect(events).toEqual([{ available: false, version: undefined }]);
});

it('a failed check keeps the flag and only logs a warning', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  answer = () => {
    throw 'the update feed could not be reached';
  };
  render(<StartupUpdateCheck />);
  await passStartDelay();
  expect(localStorage.getItem(FLAG)).toBe('0.2.50');
  expect(events).toEqual([]);
  expect(warn).toHaveBeenCalledWith('[UpdateCheckService] Startup update check failed:', 'the update feed could not be reached');
});

it('unmounting during the wait checks nothing; unmounting during the check drops its answer', async () => {
  answer = () => RELEASE;
  const first = render(<StartupUpdateCheck />);
  first.unmount();
  await passStartDelay();
  expect(host.calls).toEqual([]);

  let respond: (value: unknown) => void = () => {};
  answer = () => new Promise((resolve) => (respond = resolve));
  const second = render(<StartupUpdateCheck />);
  await passStartDelay();
  expect(host.calls).toHaveLength(1);
  second.unmount();
  await act(async () => respond(RELEASE));
  expect(getPendingUpdate()).toBeNull();
  expect(localStorage.getItem(FLAG)).toBe('0.2.50');
});

it('outside the desktop shell it checks nothing', async () => {
  host.uninstall();
  render(<StartupUpdateCheck />);
  await passStartDelay();
  expect(host.calls).toEqual([]);
});
