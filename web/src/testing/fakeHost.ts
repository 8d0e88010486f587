import { HOST_GLOBAL, type HostEvent, type HostWindow, type PivraHost } from '../bridge/host';

// A scripted stand-in for the native shell's injected object, for unit tests of any web part.
// Commands answer from a table (a handler that throws makes the call reject with the thrown
// value, as the native dispatcher rejects with its error text); events are sent with `emit`.

export type FakeCommand = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  host: PivraHost;
  /** Every command call in order, with the arguments it was given. */
  calls: Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  /** Sends an event to every current listener of that name. */
  emit<T>(event: string, payload: T): void;
  listenerCount(event: string): number;
  files: Map<string, string>;
  opened: string[];
  window: HostWindow;
  uninstall(): void;
}

export function installFakeHost(commands: Record<string, FakeCommand> = {}): FakeHost {
  const listeners = new Map<string, Set<(e: HostEvent<unknown>) => void>>();
  const files = new Map<string, string>();
  const opened: string[] = [];
  const calls: FakeHost['calls'] = [];
  let nextEventId = 1;
  let autostart = false;

  const window: HostWindow = {
    label: 'main',
    scaleFactor: async () => 1,
    innerPosition: async () => ({ x: 0, y: 0 }),
    show: async () => {},
    unminimize: async () => {},
    setAlwaysOnTop: async () => {},
    setFocus: async () => {},
    close: async () => {},
  };

  const host: PivraHost = {
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      const command = commands[cmd];
      if (!command) throw `Command ${cmd} not found`;
      return command(args ?? {});
    },
    async listen<T>(event: string, handler: (e: HostEvent<T>) => void) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = handler as (e: HostEvent<unknown>) => void;
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
    currentWindow: () => window,
    fs: {
      exists: async (path) => files.has(path),
      mkdir: async () => {},
      readTextFile: async (path) => {
        const text = files.get(path);
        if (text === undefined) throw `No such file: ${path}`;
        return text;
      },
      writeTextFile: async (path, text) => {
        files.set(path, typeof text === 'string' ? text : text.join(''));
      },
      BaseDirectory: { AppLocalData: 'AppLocalData' },
    },
    autostart: {
      enable: async () => {
        autostart = true;
      },
      disable: async () => {
        autostart = false;
      },
      isEnabled: async () => autostart,
    },
    shell: {
      open: async (path) => {
        opened.push(path);
      },
    },
    app: { getVersion: async () => '0.0.0-test' },
  };

  const global = globalThis as Record<string, unknown>;
  global[HOST_GLOBAL] = host;

  return {
    host,
    calls,
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) {
        handler({ event, id: nextEventId++, payload });
      }
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    files,
    opened,
    window,
    uninstall() {
      if (global[HOST_GLOBAL] === host) delete global[HOST_GLOBAL];
    },
  };
}
