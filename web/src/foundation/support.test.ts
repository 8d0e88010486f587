import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMUNITY_INVITE_URL, SUPPORT_EMAIL, SUPPORT_MAIL_LINK } from './productLinks';
import { COPIED_NOTICE_MS, emailSupport, openCommunity, useSupportActions } from './support';

// Addresses the page opened by a link click (no host in these tests), in order.
let opened: string[];

type Clipboard = 'accepts' | 'refuses' | 'missing';
let written: string[];

function useClipboard(kind: Clipboard): void {
  const writeText =
    kind === 'accepts'
      ? vi.fn(async (text: string) => void written.push(text))
      : vi.fn(async () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')));
  vi.stubGlobal('navigator', { ...navigator, clipboard: kind === 'missing' ? undefined : { writeText } });
}

beforeEach(() => {
  opened = [];
  written = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    opened.push(this.getAttribute('href') ?? '');
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('support actions', () => {
  it('opens the community invitation', async () => {
    await openCommunity();
    expect(opened).toEqual([COMMUNITY_INVITE_URL]);
  });

  it.each<[Clipboard, boolean]>([
    ['accepts', true],
    ['refuses', false],
    ['missing', false],
  ])('e-mail with a clipboard that %s: the mail opens, copied is %s', async (kind, expected) => {
    useClipboard(kind);
    await expect(emailSupport()).resolves.toBe(expected);
    expect(opened).toEqual([SUPPORT_MAIL_LINK]);
    expect(written).toEqual(expected ? [SUPPORT_EMAIL] : []);
  });
});

describe('useSupportActions', () => {
  async function press(result: { current: ReturnType<typeof useSupportActions> }): Promise<void> {
    await act(async () => {
      result.current.emailSupport();
      await vi.advanceTimersByTimeAsync(0);
    });
  }

  it('says copied until the notice time after the first of two presses', async () => {
    vi.useFakeTimers();
    useClipboard('accepts');
    const { result } = renderHook(() => useSupportActions());
    await press(result);
    expect(result.current.copied).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await press(result);
    await act(() => vi.advanceTimersByTimeAsync(COPIED_NOTICE_MS - 1000 - 10));
    expect(result.current.copied).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(result.current.copied).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(COPIED_NOTICE_MS));
    expect(result.current.copied).toBe(false);
  });

  it('never says copied when the clipboard refused, yet opens the mail', async () => {
    vi.useFakeTimers();
    useClipboard('refuses');
    const { result } = renderHook(() => useSupportActions());
    await press(result);
    expect(result.current.copied).toBe(false);
    expect(opened).toEqual([SUPPORT_MAIL_LINK]);
  });
});
