import { isInsideHost, listenEvent } from '../../bridge';
import { DEVICE_KEYS, sendWindowEvent } from '../../foundation/storage';
import { fetchSyncDoc, writeSettingsCopy } from '../../foundation/sync/cloudSync';
import { reloadPage } from '../../foundation/sync/pageReload';

// The configuration's way out to a file and back from the cloud copy.

/** Every key the export carries begins with this. */
export const EXPORT_PREFIX = 'pivra-';
// A pending sign-in's one-time state proves the browser sign-in that comes back; it stays here.
const NEVER_EXPORTED: ReadonlySet<string> = new Set([DEVICE_KEYS.pendingSignIn]);

/** How long the host may take to say where an offered download went. */
export const DOWNLOAD_REPORT_TIMEOUT_MS = 60_000;
/** Wait after a restore before the page starts again with what it wrote. */
export const RESTORE_RELOAD_DELAY_MS = 1_500;

/** The stored entries the export writes: key to stored text. */
export function collectConfiguration(): Record<string, string> {
  const entries: Record<string, string> = {};
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    if (key === null || !key.startsWith(EXPORT_PREFIX) || NEVER_EXPORTED.has(key)) continue;
    const value = localStorage.getItem(key);
    if (value !== null) entries[key] = value;
  }
  return entries;
}

/** "pivra-backup-" and the date in UTC, "2026-03-01", then ".json". */
export function backupFileName(now: Date = new Date()): string {
  return `pivra-backup-${now.toISOString().slice(0, 10)}.json`;
}

interface DownloadReport {
  suggested_name?: string;
  file_name?: string;
  error?: string;
}

type DownloadOutcome = { saved: true } | { saved: false; reason: string };

function offerDownload(url: string, name: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
  }
}

/** Offers the file to the host's web view and waits for the shell's report of it. */
async function downloadThroughHost(url: string, name: string): Promise<DownloadOutcome> {
  let settle: (outcome: DownloadOutcome) => void = () => {};
  const outcome = new Promise<DownloadOutcome>((resolve) => (settle = resolve));
  const ours = (report: DownloadReport | undefined) => report?.suggested_name === name;
  const stops = await Promise.all([
    listenEvent<DownloadReport>('download://finished', ({ payload }) => {
      if (ours(payload)) settle({ saved: true });
    }),
    listenEvent<DownloadReport>('download://failed', ({ payload }) => {
      if (ours(payload)) settle({ saved: false, reason: payload.error || 'the download failed' });
    }),
  ]);
  const timer = setTimeout(() => settle({ saved: false, reason: 'the download did not start' }), DOWNLOAD_REPORT_TIMEOUT_MS);
  try {
    offerDownload(url, name);
    return await outcome;
  } finally {
    clearTimeout(timer);
    for (const stop of stops) stop();
  }
}

function exportFailed(message: string): void {
  sendWindowEvent('pivra-toast', { title: 'Export Failed', message, type: 'error' });
}

async function exportOnce(): Promise<void> {
  let url: string | null = null;
  try {
    const text = JSON.stringify(collectConfiguration(), null, 2);
    const name = backupFileName();
    url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
    if (isInsideHost()) {
      const outcome = await downloadThroughHost(url, name);
      if (!outcome.saved) {
        console.error('Export failed', outcome.reason);
        exportFailed(`Could not export configuration: ${outcome.reason}`);
        return;
      }
    } else {
      // A browser reports nothing back: the download is offered, and that is all we know.
      offerDownload(url, name);
    }
    sendWindowEvent('pivra-toast', {
      title: 'Export Successful',
      message: 'Configuration exported successfully',
      type: 'info',
      skipHistory: true,
    });
  } catch (error) {
    console.error('Export failed', error);
    exportFailed('Could not export configuration');
  } finally {
    // The browser reads the file when the download starts, a moment after the click.
    if (url !== null) {
      const done = url;
      setTimeout(() => URL.revokeObjectURL(done), isInsideHost() ? 0 : 10_000);
    }
  }
}

let exports: Promise<void> = Promise.resolve();

/**
 * Writes every stored "pivra-" entry to "pivra-backup-<date>.json" in the download folder and
 * tells the user how it went. Exports run one after the other, so each hears its own report.
 */
export function exportConfiguration(): Promise<void> {
  const run = exports.then(exportOnce);
  exports = run;
  return run;
}

function restoreFailed(message: string): void {
  sendWindowEvent('pivra-toast', { title: 'Restore Failed', message, type: 'error' });
}

/**
 * Brings the account's settings copy from the cloud into this device and starts the page again
 * with it. Only a missing copy is reported as one; a read that fails says so.
 */
export async function restoreFromCloud(uid: string | null | undefined): Promise<void> {
  if (!uid) {
    restoreFailed('You must be logged in to restore from cloud.');
    return;
  }
  sendWindowEvent('pivra-toast', {
    title: 'Restoring',
    message: 'Fetching configuration from cloud...',
    type: 'info',
    skipHistory: true,
  });
  try {
    const document = await fetchSyncDoc('settings');
    const payload = document?.payload;
    if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) {
      restoreFailed('No backup found in the cloud.');
      return;
    }
    writeSettingsCopy(uid, payload);
    sendWindowEvent('pivra-toast', {
      title: 'Restore Successful',
      message: 'Restoring app configuration... Restarting.',
      type: 'info',
      skipHistory: true,
    });
    setTimeout(reloadPage, RESTORE_RELOAD_DELAY_MS);
  } catch (error) {
    console.error('Restore failed', error);
    restoreFailed('Could not fetch from cloud.');
  }
}
