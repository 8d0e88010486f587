import { hostFiles } from '../../bridge';

// Files of the program's data folder, as the device accounts and copies use them: the shell's
// file service writes each file to a temporary file and renames it over the old one, private to
// the user, so a crash never leaves one half written.

export interface DeviceFiles {
  /** The file's text, or null when there is no such file. Rejects when it exists but cannot be read. */
  read(path: string): Promise<string | null>;
  /** Replaces the file whole, creating its folder first. */
  write(path: string, text: string): Promise<void>;
}

const BASE = { baseDir: 'AppLocalData' } as const;

function folderOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

/** The data folder through the shell's file service. */
export const hostDeviceFiles: DeviceFiles = {
  async read(path) {
    if (!(await hostFiles.exists(path, BASE))) return null;
    return hostFiles.readTextFile(path, BASE);
  },
  async write(path, text) {
    const folder = folderOf(path);
    if (folder) await hostFiles.mkdir(folder, { ...BASE, recursive: true });
    await hostFiles.writeTextFile(path, text, BASE);
  },
};

/** Where a file that could not be understood is kept: beside it, named with the time it was found. */
export function asideName(path: string, now: Date = new Date()): string {
  const stamp = now.toISOString().replace(/[-:]/g, '').replace('.', '-');
  const dot = path.lastIndexOf('.');
  const stem = dot > path.lastIndexOf('/') ? path.slice(0, dot) : path;
  const extension = dot > path.lastIndexOf('/') ? path.slice(dot) : '';
  return `${stem}.damaged-${stamp}${extension}`;
}

/**
 * Copies a damaged file's text aside before anything may replace it; answers the copy's path.
 * Rejects when the copy cannot be written, and then the damaged file must stay as it is.
 */
export async function keepAside(files: DeviceFiles, path: string, text: string): Promise<string> {
  const aside = asideName(path);
  await files.write(aside, text);
  console.warn(`[device] ${path} could not be understood; kept aside as ${aside}.`);
  return aside;
}

const pageQueues = new Map<string, Promise<unknown>>();

/**
 * Runs `work` while holding the named lock: across every page of our origin through the Web Locks
 * API, or within this page where the web view has none.
 */
export function withLock<T>(name: string, work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  if (locks) return locks.request(name, work) as Promise<T>;
  const previous = pageQueues.get(name) ?? Promise.resolve();
  const run = previous.then(work, work);
  const settled = run.catch(() => {});
  pageQueues.set(name, settled);
  void settled.then(() => {
    if (pageQueues.get(name) === settled) pageQueues.delete(name);
  });
  return run;
}

/** A channel to the other pages of our origin; null where the web view has none. */
export function openChannel(name: string): BroadcastChannel | null {
  if (typeof BroadcastChannel !== 'function') return null;
  const channel = new BroadcastChannel(name);
  // Outside a web view (the unit tests' Node), an open channel must not keep the process alive.
  (channel as { unref?: () => void }).unref?.();
  return channel;
}
