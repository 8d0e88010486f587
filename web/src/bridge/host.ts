// The object that the native shell injects at document start, into the top frame of our own
// origin only. The native side implements its injected script to match these types exactly.
// Nothing outside this folder may reach for it: the bridge's functions are the page's only way in.

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface HostWindow {
  label: string;
  scaleFactor(): Promise<number>;
  innerPosition(): Promise<{ x: number; y: number }>;
  show(): Promise<void>;
  unminimize(): Promise<void>;
  setAlwaysOnTop(value: boolean): Promise<void>;
  setFocus(): Promise<void>;
  close(): Promise<void>;
}

export interface HostFileOptions {
  baseDir?: string;
}

export interface PivraHost {
  /** Rejects with the command's error value, exactly (a string). */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void>;
  currentWindow(): HostWindow;
  fs: {
    exists(path: string, options?: HostFileOptions): Promise<boolean>;
    mkdir(path: string, options?: HostFileOptions & { recursive?: boolean }): Promise<void>;
    readTextFile(path: string, options?: HostFileOptions): Promise<string>;
    /** `text`: a text, or texts written joined (sent as they are, never joined on the page). */
    writeTextFile(path: string, text: string | readonly string[], options?: HostFileOptions): Promise<void>;
    BaseDirectory: Record<string, string>;
  };
  autostart: {
    enable(): Promise<void>;
    disable(): Promise<void>;
    isEnabled(): Promise<boolean>;
  };
  shell: { open(path: string): Promise<void> };
  /**
   * Work the shell waits for (at most a second) before the program ends or restarts, such as a
   * save that is still pending. A hook answering a text says what is still unsaved, and the shell
   * holds an end the user asked for back once. Answers the function that takes the hook back.
   */
  registerFlushHook?(hook: () => unknown): () => void;
  app: { getVersion(): Promise<string> };
}

export const HOST_GLOBAL = '__PIVRA_HOST__';

/** The injected host object, or undefined in a plain browser. Read afresh on every call. */
export function currentHost(): PivraHost | undefined {
  const host = (globalThis as Record<string, unknown>)[HOST_GLOBAL];
  return typeof host === 'object' && host !== null ? (host as PivraHost) : undefined;
}
