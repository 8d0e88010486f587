import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../../testing/fakeHost';
import { extractIdToken, refocusMainWindow } from './deepLinks';

describe('extractIdToken', () => {
  it.each([
    { url: 'pivra://auth?id_token=eyJ.a.b', token: 'eyJ.a.b' },
    { url: 'pivra://auth?state=s&id_token=a%2Eb', token: 'a.b' },
    { url: 'pivra://auth#id_token=frag.tok.en&state=s', token: 'frag.tok.en' },
    { url: 'pivra://auth?other=1#id_token=x', token: 'x' },
    // The query wins over the fragment.
    { url: 'pivra://auth?id_token=q#id_token=f', token: 'q' },
    // Not a URL at all: the raw text, not decoded.
    { url: 'not a url id_token=ra%2Fw&next', token: 'ra%2Fw' },
    { url: 'pivra://auth', token: null },
    { url: 'pivra://auth?id_token=', token: null },
    { url: 'pivra://auth?id_token=&state=s', token: null },
    // Another parameter whose name merely ends in "id_token".
    { url: 'pivra://auth?xid_token=abc', token: null },
    { url: 'garbage xid_token=abc', token: null },
  ])('$url → $token', ({ url, token }) => {
    expect(extractIdToken(url)).toBe(token);
  });
});

describe('refocusMainWindow', () => {
  afterEach(() => vi.restoreAllMocks());

  it('raises, shows, unminimizes and focuses the window, going on past a step that fails', async () => {
    const host = installFakeHost();
    const steps: string[] = [];
    host.window.setAlwaysOnTop = async (on) => void steps.push(`top:${on}`);
    host.window.show = async () => {
      steps.push('show');
      throw new Error('not allowed');
    };
    host.window.unminimize = async () => void steps.push('unminimize');
    host.window.setFocus = async () => void steps.push('focus');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});

    await expect(refocusMainWindow()).resolves.toBeUndefined();

    expect(steps).toEqual(['top:true', 'show', 'unminimize', 'focus']);
    expect(warn).toHaveBeenCalledTimes(1);
    host.uninstall();
  });
});
