import { invokeCommand, listenEvent } from '../../bridge';
import { DEVICE_KEYS, removeDeviceValue, sendWindowEvent, writeDeviceValue } from '../storage';

// The page's side of the shell's update service: the check, the release it finds and its
// download and installation. The service does the network work, the signature check and the
// installation; the page only asks and follows the progress.

/** The progress of one download, in order: Started, any number of Progress, Finished. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface CheckOptions {
  /** Request headers, passed on as name and value pairs. */
  headers?: Record<string, string> | Array<[string, string]>;
}

interface CheckAnswer {
  rid: number;
  version: string;
  current_version: string;
  date?: string | null;
  body?: string | null;
  raw_json: Record<string, unknown>;
}

let nextProgressChannel = 1;

/** A newer release the feed offers, with a handle on the service's side. */
export class Update {
  readonly available = true;
  readonly version: string;
  readonly currentVersion: string;
  readonly date?: string;
  readonly body?: string;
  readonly rawJson: Record<string, unknown>;
  private readonly rid: number;
  private closed = false;

  constructor(answer: CheckAnswer) {
    this.rid = answer.rid;
    this.version = answer.version;
    this.currentVersion = answer.current_version;
    this.date = answer.date ?? undefined;
    this.body = answer.body ?? undefined;
    this.rawJson = answer.raw_json;
  }

  /** Downloads, verifies and installs the release, reporting the download's progress. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return this.withProgress('plugin:updater|download_and_install', onEvent);
  }

  /** Downloads and verifies the release; `install` then puts it in place. */
  download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return this.withProgress('plugin:updater|download', onEvent);
  }

  async install(): Promise<void> {
    this.ensureOpen();
    await invokeCommand('plugin:updater|install', { rid: this.rid });
  }

  /** Lets the handle go; the service forgets the release with its next check. */
  async close(): Promise<void> {
    this.closed = true;
  }

  private ensureOpen() {
    if (this.closed) throw new Error('This update has been closed');
  }

  private async withProgress(command: string, onEvent?: (event: DownloadEvent) => void): Promise<void> {
    this.ensureOpen();
    // The service sends the progress on an event name of the page's choosing, one per download.
    const channel = `pivra-update-progress-${this.rid}-${nextProgressChannel++}`;
    const stop = await listenEvent<DownloadEvent>(channel, (event) => onEvent?.(event.payload));
    try {
      await invokeCommand(command, { rid: this.rid, onEvent: channel });
    } finally {
      stop();
    }
  }
}

/** Asks the update service for a newer release: an `Update`, or null when there is none. */
export async function checkForUpdate(options?: CheckOptions): Promise<Update | null> {
  const headers = options?.headers
    ? Array.isArray(options.headers)
      ? options.headers
      : Object.entries(options.headers)
    : undefined;
  const answer = await invokeCommand<CheckAnswer | null>('plugin:updater|check', headers ? { headers } : {});
  return answer ? new Update(answer) : null;
}

// The update the start-up check found, for the settings' updater to take over without checking
// again. It lives as long as the page.
let pendingUpdate: Update | null = null;

export function setPendingUpdate(update: Update | null): void {
  pendingUpdate = update;
}

export function getPendingUpdate(): Update | null {
  return pendingUpdate;
}

/**
 * Records whether a newer version is known, across restarts, and tells the page. A version is
 * stored only when there is one to store.
 */
export function setUpdateAvailable(available: boolean, version?: string): void {
  if (available && version) writeDeviceValue(DEVICE_KEYS.updateAvailableVersion, version);
  else removeDeviceValue(DEVICE_KEYS.updateAvailableVersion);
  sendWindowEvent('pivra-update-availability-changed', { available, version });
}
