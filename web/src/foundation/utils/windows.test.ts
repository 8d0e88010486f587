import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../testing/fakeHost';
import { cleanWindowTitle, focusWindow, getExeName, getSourceName, isDomainMatch, isUrlMatch } from './windows';

describe('getExeName', () => {
  it.each([
    ['', ''],
    [undefined, ''],
    ['C:\\Apps\\Code.EXE', 'code'],
    ['/usr/bin/Tool', 'tool'],
    ['chrome.exe', 'chrome'],
    ['C:/Program Files/app.exe.bak', 'app.exe.bak'],
  ])('%j → %j', (path, expected) => {
    expect(getExeName(path)).toBe(expected);
  });
});

describe('cleanWindowTitle', () => {
  it.each([
    ['Inbox and 3 other tabs - Work - Microsoft Edge', 'Inbox'],
    ['Docs and 12 more pages - Personal - Microsoft Edge', 'Docs'],
    ['Issues and 1 other tab - Google Chrome', 'Issues'],
    ['Weather - Mozilla Firefox', 'Weather'],
    ['News - BRAVE', 'News'],
    ['main.tsx - pivra - Visual Studio Code', 'main.tsx - pivra - Visual Studio Code'],
    ['  Spotify  ', 'Spotify'],
    ['', ''],
  ])('%j → %j', (title, expected) => {
    expect(cleanWindowTitle(title)).toBe(expected);
  });
});

describe('getSourceName', () => {
  it.each([
    ['', '', 'Unknown'],
    ['', 'slack.exe', 'slack.exe'],
    ['general - Team - Slack ', 'slack.exe', 'Slack'],
    ['Spotify Premium', 'Spotify.exe', 'Spotify.exe'],
    ['Spotify Premium', '', 'Spotify Premium'],
  ])('title %j, process %j → %j', (title, process, expected) => {
    expect(getSourceName(title, process)).toBe(expected);
  });
});

const chrome = (title: string, url?: string) => ({ process: 'chrome.exe', title, url });

describe('isDomainMatch', () => {
  it.each([
    // By page address: the site, a subdomain of it, a binding given as a full address.
    [chrome('x', 'https://mail.example.com/inbox'), 'www.example.com', true],
    [chrome('x', 'https://www.example.com/'), 'example.com', true],
    [chrome('x', 'https://docs.example.com/a'), 'https://www.example.com/some/path', true],
    [chrome('x', 'https://example.com.evil.net/'), 'example.com', false],
    [chrome('x', 'https://notexample.com/'), 'example.com', false],
    [chrome('x', 'https://example.com/'), 'example.com/docs', true],
    // An address that does not parse falls back to the title.
    [chrome('Example Docs - Google Chrome', 'not a url'), 'docs.example.com', true],
    // By title, browsers only.
    [chrome('Example Docs - Google Chrome'), 'docs.example.com', true],
    [{ process: 'notepad.exe', title: 'Example Docs - Notepad' }, 'docs.example.com', false],
    [chrome('Example Home - Google Chrome'), 'docs.example.com', false],
    [chrome('ChatGPT - Google Chrome'), 'chat.openai.com', false],
    [chrome('OpenAI Platform - Google Chrome'), 'chat.openai.com', true],
    [chrome('GitHub - Google Chrome'), 'github.com', true],
    [chrome('Hacker news - Google Chrome'), 'hn.io', false],
    [chrome('The HN front page - Google Chrome'), 'hn.io', true],
    [chrome('Check x.ai now - Google Chrome'), 'x.ai', true],
    [chrome(''), 'github.com', false],
    // Missing arguments.
    [null, 'github.com', false],
    [chrome('GitHub'), '', false],
  ])('%j bound to %j → %s', (context, domain, expected) => {
    expect(isDomainMatch(context, domain)).toBe(expected);
  });
});

describe('isUrlMatch', () => {
  it.each([
    [chrome('x', 'http://example.com/docs/'), 'example.com/docs', true],
    [chrome('x', 'https://example.com/docs'), 'https://example.com/docs/', true],
    [chrome('x', 'https://example.com/docs/intro'), 'example.com/docs/outro', false],
    [chrome('x', 'https://example.com/docs/intro'), 'example.com/docs', true],
    [chrome('x', 'https://other.com/docs'), 'example.com/docs', false],
    [chrome('x', 'not a url'), 'example.com', false],
    // Without a page address only the title, and only in a browser.
    [chrome('Example - Intro - Google Chrome'), 'https://example.com/docs/anything', true],
    [{ process: 'code.exe', title: 'Example - Intro' }, 'https://example.com/docs', false],
    [chrome('Something else - Google Chrome'), 'example.com/docs', false],
    [chrome('Welcome to x.ai - Google Chrome'), 'x.ai/blog', true],
    [chrome(''), 'example.com', false],
    [null, 'example.com', false],
    [chrome('x', 'https://example.com'), '', false],
  ])('%j bound to %j → %s', (context, url, expected) => {
    expect(isUrlMatch(context, url)).toBe(expected);
  });
});

describe('focusWindow', () => {
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).__PIVRA_HOST__;
  });

  const windows = [
    { process: 'Code.exe', title: 'notes.md - Visual Studio Code', pid: 11, hwnd: 1, path: '' },
    { process: 'slack.exe', title: 'general', pid: 12, hwnd: 2, path: '' },
    { process: 'chrome.exe', title: 'general - Google Chrome', pid: 13, hwnd: 3, path: '' },
  ];

  it.each([
    { title: 'general', process: undefined, hwnd: undefined, expected: { cmd: 'focus_window', args: { pid: 12 } } },
    { title: 'Google', process: undefined, hwnd: undefined, expected: { cmd: 'focus_window', args: { pid: 13 } } },
    { title: '', process: 'code.EXE', hwnd: undefined, expected: { cmd: 'focus_window', args: { pid: 11 } } },
    { title: 'general', process: undefined, hwnd: 77, expected: { cmd: 'focus_window_by_handle', args: { hwnd: 77 } } },
    { title: 'nothing like it', process: 'none.exe', hwnd: undefined, expected: undefined },
  ])('title $title, process $process, handle $hwnd', async ({ title, process, hwnd, expected }) => {
    const fake = installFakeHost({
      get_open_windows: () => windows,
      focus_window: () => null,
      focus_window_by_handle: () => null,
    });
    await focusWindow(title, process, hwnd);
    const focusCalls = fake.calls.filter((call) => call.cmd !== 'get_open_windows');
    expect(focusCalls).toEqual(expected ? [expected] : []);
  });

  it('logs a failure and does not pass it on', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    installFakeHost({
      get_open_windows: () => {
        throw 'enumeration failed';
      },
    });
    await expect(focusWindow('x')).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('Failed to focus window:', 'enumeration failed');
  });
});
