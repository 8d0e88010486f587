import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getHostWindow, hostAutostart, hostFiles, invokeCommand, isInsideHost, listenEvent } from './index';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';

afterEach(() => {
  delete (globalThis as Record<string, unknown>).__PIVRA_HOST__;
  localStorage.clear();
});

describe('outside the host', () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it.each([
    { name: 'get_process_icon', args: { path: 'C:\\x.exe' }, expected: null },
    { name: 'show_main_window', args: undefined, expected: undefined },
    { name: 'type_text_at_cursor', args: { text: 'hi' }, expected: undefined },
  ])('invokeCommand("$name") answers $expected and says so in a mock line', async ({ name, args, expected }) => {
    await expect(invokeCommand(name, args)).resolves.toBe(expected);
    expect(warn).toHaveBeenCalledWith(`[Mock] invoke("${name}")`, args);
  });

  it('answers five sample windows for get_open_windows, fresh copies each time', async () => {
    const windows = await invokeCommand<Array<Record<string, unknown>>>('get_open_windows', {});
    expect(windows.map((w) => w.pid)).toEqual([1001, 1002, 1003, 1004, 1005]);
    for (const entry of windows) {
      expect(Object.keys(entry).sort()).toEqual(['path', 'pid', 'process', 'title']);
      expect(entry.path).toMatch(/^C:\\.+\.exe$/i);
    }
    expect(windows.some((w) => String(w.title).includes('Downloads') && w.process === 'explorer.exe')).toBe(true);

    windows[0].title = 'changed by a caller';
    const again = await invokeCommand<Array<Record<string, unknown>>>('get_open_windows', {});
    expect(again[0].title).not.toBe('changed by a caller');
  });

  it('listenEvent answers a stop function that does nothing', async () => {
    const stop = await listenEvent('active-context-update', () => {});
    expect(warn).toHaveBeenCalledWith('[Mock] listen("active-context-update")');
    expect(() => stop()).not.toThrow();
  });

  it('getHostWindow answers the substitute window, whose close logs and closes the page', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    const win = getHostWindow();
    expect(win.label).toBe('main');
    await expect(win.scaleFactor()).resolves.toBe(1);
    await expect(win.innerPosition()).resolves.toEqual({ x: 0, y: 0 });
    expect(win.show).toBeUndefined();
    await win.close();
    expect(log).toHaveBeenCalledWith('Mock window close');
    expect(close).toHaveBeenCalledTimes(1);
  });

  it('hostFiles stores written text under mock_fs_ + path but never reads it back', async () => {
    const path = 'notes_anonymous.json';
    await hostFiles.writeTextFile(path, '{"a":1}', { baseDir: 'AppLocalData' });
    expect(localStorage.getItem('mock_fs_notes_anonymous.json')).toBe('{"a":1}');
    await expect(hostFiles.readTextFile(path)).resolves.toBe('');
    await expect(hostFiles.exists(path)).resolves.toBe(false);
    await expect(hostFiles.mkdir('dir', { recursive: true })).resolves.toBeUndefined();
    expect(hostFiles.BaseDirectory).toEqual({});
  });

  it('hostFiles.writeTextFile does not fail when storage refuses', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await expect(hostFiles.writeTextFile('x', 'y')).resolves.toBeUndefined();
  });

  it('hostAutostart is off and enabling it changes nothing', async () => {
    await hostAutostart.enable();
    await hostAutostart.disable();
    await expect(hostAutostart.isEnabled()).resolves.toBe(false);
  });
});

describe('inside the host', () => {
  let fake: FakeHost;
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    error = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake = installFakeHost({
      get_screen_metrics: () => ({ scale_factor: 1.5 }),
      start_voice_recording: () => {
        throw 'VOICE_DEVICE_NOT_FOUND: Mic 2';
      },
    });
  });

  it('tests for the host afresh on every call', () => {
    expect(isInsideHost()).toBe(true);
    fake.uninstall();
    expect(isInsideHost()).toBe(false);
    installFakeHost();
    expect(isInsideHost()).toBe(true);
  });

  it('invokeCommand passes name and arguments and answers the result', async () => {
    await expect(invokeCommand('get_screen_metrics')).resolves.toEqual({ scale_factor: 1.5 });
    await invokeCommand('get_screen_metrics', { a: 1 });
    expect(fake.calls).toEqual([
      { cmd: 'get_screen_metrics', args: {} },
      { cmd: 'get_screen_metrics', args: { a: 1 } },
    ]);
  });

  it('invokeCommand rejects with the command error unchanged and logs the command name', async () => {
    await expect(invokeCommand('start_voice_recording', { deviceName: 'Mic 2' })).rejects.toBe(
      'VOICE_DEVICE_NOT_FOUND: Mic 2',
    );
    expect(error).toHaveBeenCalledTimes(1);
    const [message, cause] = error.mock.calls[0];
    expect(message).toContain('start_voice_recording');
    expect(message).not.toContain('Mic 2');
    expect(cause).toBe('VOICE_DEVICE_NOT_FOUND: Mic 2');
  });

  it('listenEvent delivers the event object and its stop function ends the subscription', async () => {
    const payloads: unknown[] = [];
    const stop = await listenEvent<string>('dashboard_glide_triggered', (e) => payloads.push(e.payload));
    fake.emit('dashboard_glide_triggered', 'left');
    stop();
    fake.emit('dashboard_glide_triggered', 'right');
    expect(payloads).toEqual(['left']);
    expect(fake.listenerCount('dashboard_glide_triggered')).toBe(0);
  });

  it('a failed subscription is logged and answers a stop function that does nothing', async () => {
    fake.host.listen = () => Promise.reject(new Error('not allowed'));
    const stop = await listenEvent('single-instance', () => {});
    expect(() => stop()).not.toThrow();
    expect(error.mock.calls[0][0]).toContain('single-instance');
  });

  it('getHostWindow answers the host window, or the substitute when asking for it throws', () => {
    expect(getHostWindow()).toBe(fake.window);
    fake.host.currentWindow = () => {
      throw new Error('no window');
    };
    const win = getHostWindow();
    expect(win.label).toBe('main');
    expect(win.show).toBeUndefined();
    expect(error).toHaveBeenCalledTimes(1);
  });

  it('hostFiles and hostAutostart go to the host services', async () => {
    const options = { baseDir: 'AppLocalData' };
    await hostFiles.writeTextFile('notes_u1.json', '[]', options);
    expect(fake.files.get('notes_u1.json')).toBe('[]');
    await expect(hostFiles.exists('notes_u1.json', options)).resolves.toBe(true);
    await expect(hostFiles.readTextFile('notes_u1.json', options)).resolves.toBe('[]');
    await expect(hostFiles.readTextFile('missing.json')).rejects.toBe('No such file: missing.json');
    expect(hostFiles.BaseDirectory).toEqual({ AppLocalData: 'AppLocalData' });
    expect(localStorage.length).toBe(0);

    await hostAutostart.enable();
    await expect(hostAutostart.isEnabled()).resolves.toBe(true);
    await hostAutostart.disable();
    await expect(hostAutostart.isEnabled()).resolves.toBe(false);
  });

  it('answers an empty BaseDirectory when the host lacks it', () => {
    (fake.host.fs as { BaseDirectory?: unknown }).BaseDirectory = undefined;
    expect(hostFiles.BaseDirectory).toEqual({});
  });
});
