import { currentHost, type HostEvent, type HostFileOptions, type HostWindow } from './host';
import type { OpenWindowEntry } from './types';

// In a plain browser (the marketing site, development) there is no host: every call answers a
// harmless substitute so that the pages load and run instead of failing.

export const MOCK_FS_PREFIX = 'mock_fs_';

const SAMPLE_WINDOWS: readonly OpenWindowEntry[] = [
  {
    process: 'chrome.exe',
    title: 'New Tab - Google Chrome',
    pid: 1001,
    path: 'C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe',
  },
  {
    process: 'Code.exe',
    title: 'main.tsx - pivra - Visual Studio Code',
    pid: 1002,
    path: 'C:\\Users\\User\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe',
  },
  {
    process: 'Spotify.exe',
    title: 'Spotify Premium',
    pid: 1003,
    path: 'C:\\Users\\User\\AppData\\Roaming\\Spotify\\Spotify.exe',
  },
  {
    process: 'explorer.exe',
    title: 'Downloads',
    pid: 1004,
    path: 'C:\\Windows\\explorer.exe',
  },
  {
    process: 'slack.exe',
    title: 'general - Team - Slack',
    pid: 1005,
    path: 'C:\\Users\\User\\AppData\\Local\\slack\\slack.exe',
  },
];

/** The window the bridge hands out; outside the host only the first four members exist. */
export type BridgeWindow = Pick<HostWindow, 'label' | 'scaleFactor' | 'innerPosition' | 'close'> &
  Partial<Omit<HostWindow, 'label' | 'scaleFactor' | 'innerPosition' | 'close'>>;

const noop = () => {};

export function isInsideHost(): boolean {
  return currentHost() !== undefined;
}

export async function invokeCommand<T = unknown>(
  name: string,
  args?: Record<string, unknown>,
): Promise<T> {
  const host = currentHost();
  if (!host) {
    console.warn(`[Mock] invoke("${name}")`, args);
    return mockCommandResult(name) as T;
  }
  try {
    return (await host.invoke(name, args ?? {})) as T;
  } catch (error) {
    // Arguments stay out of the log: they can hold typed text or tokens.
    console.error(`[bridge] invoke("${name}") failed:`, error);
    throw error;
  }
}

function mockCommandResult(name: string): unknown {
  switch (name) {
    case 'get_open_windows':
      return SAMPLE_WINDOWS.map((entry) => ({ ...entry }));
    case 'get_process_icon':
      return null;
    default:
      return undefined;
  }
}

export async function listenEvent<T = unknown>(
  name: string,
  handler: (event: HostEvent<T>) => void,
): Promise<() => void> {
  const host = currentHost();
  if (!host) {
    console.warn(`[Mock] listen("${name}")`);
    return noop;
  }
  try {
    return await host.listen<T>(name, handler);
  } catch (error) {
    console.error(`[bridge] listen("${name}") failed:`, error);
    return noop;
  }
}

/**
 * Listens until the answer is called. The host's stop function exists only once the subscription
 * has resolved; a stop asked for before that ends the subscription as soon as it arrives.
 */
export function listenUntilStopped<T = unknown>(name: string, handler: (event: HostEvent<T>) => void): () => void {
  let stopped = false;
  let stop: (() => void) | undefined;
  void listenEvent<T>(name, (event) => {
    if (!stopped) handler(event);
  }).then((unlisten) => {
    if (stopped) unlisten();
    else stop = unlisten;
  });
  return () => {
    stopped = true;
    stop?.();
  };
}

const substituteWindow: BridgeWindow = {
  label: 'main',
  scaleFactor: async () => 1,
  innerPosition: async () => ({ x: 0, y: 0 }),
  close: async () => {
    console.log('Mock window close');
    window.close();
  },
};

export function getHostWindow(): BridgeWindow {
  const host = currentHost();
  if (!host) return substituteWindow;
  try {
    return host.currentWindow();
  } catch (error) {
    console.error('[bridge] the host window is not available:', error);
    return substituteWindow;
  }
}

export const hostFiles = {
  async exists(path: string, options?: HostFileOptions): Promise<boolean> {
    const host = currentHost();
    return host ? host.fs.exists(path, options) : false;
  },
  async mkdir(path: string, options?: HostFileOptions & { recursive?: boolean }): Promise<void> {
    const host = currentHost();
    if (host) await host.fs.mkdir(path, options);
  },
  async readTextFile(path: string, options?: HostFileOptions): Promise<string> {
    const host = currentHost();
    // The stand-in keeps what is written but deliberately never reads it back.
    return host ? host.fs.readTextFile(path, options) : '';
  },
  /** `text`: a text, or texts written joined. */
  async writeTextFile(path: string, text: string | readonly string[], options?: HostFileOptions): Promise<void> {
    const host = currentHost();
    if (host) {
      await host.fs.writeTextFile(path, text, options);
      return;
    }
    try {
      localStorage.setItem(MOCK_FS_PREFIX + path, typeof text === 'string' ? text : text.join(''));
    } catch (error) {
      // Storage can be full or switched off; the stand-in must not fail the caller for that.
      console.warn('[Mock] writeTextFile could not store', path, error);
    }
  },
  get BaseDirectory(): Record<string, string> {
    return currentHost()?.fs.BaseDirectory ?? {};
  },
};

export const hostAutostart = {
  async enable(): Promise<void> {
    await currentHost()?.autostart.enable();
  },
  async disable(): Promise<void> {
    await currentHost()?.autostart.disable();
  },
  async isEnabled(): Promise<boolean> {
    const host = currentHost();
    return host ? host.autostart.isEnabled() : false;
  },
};

/**
 * Registers work that must finish before the program ends or restarts; the shell waits for it
 * for at most a second. A hook that answers a text says what of the user's is still unsaved: the
 * shell then holds a quit or restart the user asked for back once. Outside the host there is
 * nothing to wait for. Answers the function that takes the hook back.
 */
export function registerFlushHook(hook: () => unknown): () => void {
  const register = currentHost()?.registerFlushHook;
  return register ? register(hook) : noop;
}
