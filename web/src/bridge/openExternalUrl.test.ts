import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../testing/fakeHost';
import { openExternalUrl } from './index';

// What each link click saw at the moment it was clicked.
let clicks: Array<{ href: string; target: string; rel: string; attached: boolean }>;
let windowOpen: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  clicks = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push({ href: this.getAttribute('href') ?? '', target: this.target, rel: this.rel, attached: this.isConnected });
  });
  windowOpen = vi.spyOn(window, 'open').mockImplementation(() => null);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__PIVRA_HOST__;
});

describe('openExternalUrl', () => {
  it.each([undefined, null, '', '   \n\t'])('does nothing for %j', async (address) => {
    const fake = installFakeHost();
    await openExternalUrl(address);
    expect(fake.calls).toEqual([]);
    expect(fake.opened).toEqual([]);
    expect(clicks).toEqual([]);
    expect(windowOpen).not.toHaveBeenCalled();
  });

  it.each([
    {
      case: 'outside the host, a web address opens in a new context',
      address: '  https://pivra.test/pricing ',
      expected: { href: 'https://pivra.test/pricing', target: '_blank', rel: 'noopener noreferrer', attached: true },
    },
    {
      case: 'outside the host, a mail address stays in this context',
      address: 'mailto:help@pivra.test',
      expected: { href: 'mailto:help@pivra.test', target: '', rel: '', attached: true },
    },
  ])('$case', async ({ address, expected }) => {
    await openExternalUrl(address);
    expect(clicks).toEqual([expected]);
    expect(document.querySelector('a')).toBeNull();
  });

  it.each(['javascript:alert(document.domain)', ' JavaScript:void(0)', 'data:text/html,<script>1</script>', 'vbscript:x'])(
    'never opens the script-bearing address %j from the page',
    async (address) => {
      const fake = installFakeHost({
        open_external_url: () => {
          throw 'not allowed';
        },
      });
      fake.host.shell.open = () => Promise.reject(new Error('not allowed'));
      await openExternalUrl(address);
      expect(clicks).toEqual([]);
      expect(windowOpen).not.toHaveBeenCalled();
    },
  );

  it('inside the host, stops at the command when it succeeds', async () => {
    const fake = installFakeHost({ open_external_url: () => null });
    await openExternalUrl(' https://pivra.test ');
    expect(fake.calls).toEqual([{ cmd: 'open_external_url', args: { url: 'https://pivra.test' } }]);
    expect(fake.opened).toEqual([]);
    expect(clicks).toEqual([]);
  });

  it('inside the host, falls back to the shell open service when the command fails', async () => {
    const fake = installFakeHost({
      open_external_url: () => {
        throw 'no handler';
      },
    });
    await openExternalUrl('https://pivra.test');
    expect(fake.opened).toEqual(['https://pivra.test']);
    expect(clicks).toEqual([]);
  });

  it('inside the host, falls back to a link when the command and the shell both fail', async () => {
    const fake = installFakeHost({
      open_external_url: () => {
        throw 'no handler';
      },
    });
    fake.host.shell.open = () => Promise.reject(new Error('scope'));
    await openExternalUrl('https://pivra.test');
    expect(console.warn).toHaveBeenCalled();
    expect(clicks).toEqual([
      { href: 'https://pivra.test', target: '_blank', rel: 'noopener noreferrer', attached: true },
    ]);
  });

  it('opens a web address with window.open when the link cannot be used', async () => {
    vi.mocked(HTMLAnchorElement.prototype.click).mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(openExternalUrl('https://pivra.test')).resolves.toBeUndefined();
    expect(windowOpen).toHaveBeenCalledWith('https://pivra.test', '_blank', 'noopener,noreferrer');
    expect(document.querySelector('a')).toBeNull();
  });

  it('never throws, even when every way fails', async () => {
    vi.mocked(HTMLAnchorElement.prototype.click).mockImplementation(() => {
      throw new Error('blocked');
    });
    windowOpen.mockImplementation(() => {
      throw new Error('popup blocked');
    });
    await expect(openExternalUrl('https://pivra.test')).resolves.toBeUndefined();
  });
});
