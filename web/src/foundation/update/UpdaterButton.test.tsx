import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { UpdaterButton } from './UpdaterButton';
import { checkForUpdate, getPendingUpdate, setPendingUpdate, type DownloadEvent } from './updateCheck';

const RELEASE = { rid: 1, version: '0.3.0', current_version: '0.2.40', date: null, body: null, raw_json: {} };

let host: FakeHost;
let checkAnswer: () => unknown;
// The download the test drives: its events go out on the page's channel, and it ends when told.
let download: { channel: string; finish: (error?: string) => void } | null;

beforeEach(() => {
  setPendingUpdate(null);
  download = null;
  checkAnswer = () => RELEASE;
  host = installFakeHost({
    'plugin:updater|check': () => checkAnswer(),
    'plugin:updater|download_and_install': (args) =>
      new Promise((resolve, reject) => {
        download = {
          channel: args.onEvent as string,
          finish: (error) => (error ? reject(error) : resolve(null)),
        };
      }),
    'plugin:process|restart': () => null,
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  host.uninstall();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const status = () => document.querySelector('[data-updater-status]')?.getAttribute('data-updater-status');

function send(event: DownloadEvent) {
  act(() => host.emit(download!.channel, event));
}

async function startDownload() {
  render(<UpdaterButton />);
  fireEvent.click(await screen.findByRole('button', { name: 'Update to v0.3.0' }));
  await vi.waitFor(() => expect(download).not.toBeNull());
}

it.each([
  {
    name: 'a known length: each chunk adds its share',
    events: [
      { event: 'Started', data: { contentLength: 1000 } },
      { event: 'Progress', data: { chunkLength: 250 } },
      { event: 'Progress', data: { chunkLength: 250 } },
      { event: 'Progress', data: { chunkLength: 250 } },
    ] as DownloadEvent[],
    shown: 'Downloading 75%',
  },
  {
    name: 'no length: nothing until Finished',
    events: [
      { event: 'Started', data: {} },
      { event: 'Progress', data: { chunkLength: 600 } },
    ] as DownloadEvent[],
    shown: 'Downloading 0%',
  },
])('progress, $name; Finished is 100 % and the end offers the restart', async ({ events, shown }) => {
  await startDownload();
  events.forEach(send);
  expect(screen.getByRole('progressbar').textContent).toBe(shown);
  send({ event: 'Finished' });
  expect(screen.getByRole('progressbar').textContent).toBe('Downloading 100%');
  await act(async () => download!.finish());
  fireEvent.click(screen.getByRole('button', { name: 'Restart to apply' }));
  await vi.waitFor(() => expect(host.calls.at(-1)?.cmd).toBe('plugin:process|restart'));
});

it('takes over the pending update; a silent check finding nothing turns it to idle with a message that goes after 4 s', async () => {
  setPendingUpdate(await checkForUpdate());
  localStorage.setItem('pivra-update-available-version', '0.3.0');
  vi.useFakeTimers();
  let respond: (value: unknown) => void = () => {};
  checkAnswer = () => new Promise((resolve) => (respond = resolve));
  render(<UpdaterButton />);
  expect(status()).toBe('available');
  expect(screen.getByRole('button', { name: 'Update to v0.3.0' })).toBeTruthy();

  await act(async () => respond(null));
  expect(status()).toBe('idle');
  expect(screen.getByRole('status').textContent).toBe('You are up to date!');
  expect(localStorage.getItem('pivra-update-available-version')).toBeNull();
  expect(getPendingUpdate()?.version).toBe('0.3.0'); // the slot is the start-up check's alone
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3999);
  });
  expect(screen.queryByRole('status')).not.toBeNull();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(1);
  });
  expect(screen.queryByRole('status')).toBeNull();
});

it('an answer that arrives while downloading is ignored', async () => {
  setPendingUpdate(await checkForUpdate());
  let respond: (value: unknown) => void = () => {};
  checkAnswer = () => new Promise((resolve) => (respond = resolve));
  render(<UpdaterButton />);
  fireEvent.click(screen.getByRole('button', { name: 'Update to v0.3.0' }));
  await vi.waitFor(() => expect(download).not.toBeNull());
  await act(async () => respond(null));
  expect(status()).toBe('downloading');
  expect(screen.queryByRole('status')).toBeNull();
});

it.each([
  {
    name: 'an install failure',
    act: async () => {
      await startDownload();
      await act(async () => download!.finish('the downloaded update does not match its signature'));
    },
    message: 'the downloaded update does not match its signature',
  },
  {
    name: 'a failed normal check',
    act: async () => {
      checkAnswer = () => {
        throw '';
      };
      render(<UpdaterButton />);
      await vi.waitFor(() => expect(status()).toBe('error'));
    },
    message: 'Failed to check for updates',
  },
])('$name shows "error" with its message and offers a retry', async ({ act: run, message }) => {
  await run();
  expect(status()).toBe('error');
  expect(screen.getByRole('status').textContent).toBe(message);
  checkAnswer = () => null;
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  await vi.waitFor(() => expect(status()).toBe('idle'));
});

it('outside the desktop shell it checks nothing', async () => {
  host.uninstall();
  render(<UpdaterButton />);
  fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
  await act(async () => {});
  expect(host.calls).toEqual([]);
  expect(status()).toBe('idle');
});
