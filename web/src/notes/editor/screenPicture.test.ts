import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { captureScreenPicture } from './screenPicture';

let host: FakeHost | undefined;
afterEach(() => host?.uninstall());

describe('Screenshot', () => {
  it.each([
    ['a PNG in Base64', { image: 'iVBORw0' }, 'data:image/png;base64,iVBORw0', false],
    ['a data URL', { image: 'data:image/png;base64,AAA' }, 'data:image/png;base64,AAA', false],
    ['no image', { image: null }, 'data:image/png;base64,FRAME', true],
    ['nothing at all', null, 'data:image/png;base64,FRAME', true],
  ])("takes the program's capture when it gives one: %s", async (_name, answer, picture, fellBack) => {
    host = installFakeHost({ capture_fullscreen: () => answer });
    const frame = vi.fn(async () => 'data:image/png;base64,FRAME');
    expect(await captureScreenPicture(frame)).toBe(picture);
    expect(frame).toHaveBeenCalledTimes(fellBack ? 1 : 0);
  });

  it('falls back to a shared screen when the capture fails, and says so', async () => {
    host = installFakeHost({
      capture_fullscreen: () => {
        throw 'no screen';
      },
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await captureScreenPicture(async () => null)).toBeNull();
    expect(warn).toHaveBeenCalledWith('Native screenshot invoke error, trying screen media capture:', 'no screen');
  });

  it('logs a refused or missing display capture and gives nothing', async () => {
    host = installFakeHost({ capture_fullscreen: () => null });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await captureScreenPicture()).toBeNull();
    expect(warn.mock.calls[0][0]).toBe('Display media screen capture cancelled or unavailable');
  });
});
