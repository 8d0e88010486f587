import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listenWindowEvent, type ToastDetail } from '../../foundation/storage';
import { setIdentitySource } from '../../foundation/identity';
import { setCloudStore } from '../../foundation/sync/cloudStore';
import { reloadPage } from '../../foundation/sync/pageReload';
import { createMemoryCloudStore, type MemoryCloudStore } from '../../testing/memoryCloudStore';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { backupFileName, exportConfiguration, restoreFromCloud } from './configurationBackup';

vi.mock('../../foundation/sync/pageReload', () => ({ reloadPage: vi.fn() }));

let toasts: ToastDetail[];
let stopToasts: () => void;
/** What each offered download held, by its file name, in the order offered. */
let offered: Array<{ name: string; text: Promise<string> }>;

beforeEach(() => {
  toasts = [];
  stopToasts = listenWindowEvent('pivra-toast', (detail) => toasts.push(detail));
  offered = [];
  const blobs = new Map<string, Blob>();
  let next = 0;
  vi.stubGlobal('URL', Object.assign(URL, {
    createObjectURL: (blob: Blob) => {
      const url = `blob:test/${next++}`;
      blobs.set(url, blob);
      return url;
    },
    revokeObjectURL: () => {},
  }));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    offered.push({ name: this.download, text: blobs.get(this.href)!.text() });
  });
});

afterEach(() => {
  stopToasts();
  localStorage.clear();
  vi.mocked(reloadPage).mockClear();
  vi.useRealTimers();
});

const titles = () => toasts.map((toast) => (typeof toast === 'string' ? toast : `${toast.title}: ${toast.message}`));

describe('export', () => {
  it('names the file by the date in UTC', () => {
    expect(backupFileName(new Date('2026-03-01T23:30:00-05:00'))).toBe('pivra-backup-2026-03-02.json');
    expect(backupFileName(new Date('2026-12-31T00:10:00+02:00'))).toBe('pivra-backup-2026-12-30.json');
  });

  it('writes only the entries that begin "pivra-", never a pending sign-in, as indented JSON', async () => {
    localStorage.setItem('fontSize_u1', 'text-lg');
    localStorage.setItem('pivra_vocabulary_words_u1', '[]');
    await exportConfiguration();
    expect(await offered[0].text).toBe('{}');

    localStorage.setItem('pivra-theme_u1', 'dark');
    localStorage.setItem('pivra-pending-sign-in', '{"state":"secret"}');
    await exportConfiguration();
    expect(await offered[1].text).toBe('{\n  "pivra-theme_u1": "dark"\n}');
    expect(offered[1].name).toMatch(/^pivra-backup-\d{4}-\d{2}-\d{2}\.json$/);
    // Outside the host nothing reports back: offering the file is all there is.
    expect(titles()).toEqual([
      'Export Successful: Configuration exported successfully',
      'Export Successful: Configuration exported successfully',
    ]);
  });

  describe('inside the host', () => {
    let host: FakeHost;
    beforeEach(() => {
      host = installFakeHost();
    });
    afterEach(() => host.uninstall());

    it('reports what the shell reports, each export its own download', async () => {
      const reports = [
        (name: string) => host.emit('download://finished', { suggested_name: name, file_name: name }),
        (name: string) => {
          // Another download of the page ends meanwhile: not ours.
          host.emit('download://finished', { suggested_name: 'picture.png', file_name: 'picture.png' });
          host.emit('download://failed', { suggested_name: name, error: 'Permission denied' });
        },
        (name: string) => host.emit('download://finished', { suggested_name: name, file_name: 'x (1).json' }),
      ];
      vi.mocked(HTMLAnchorElement.prototype.click).mockImplementation(function (this: HTMLAnchorElement) {
        const name = this.download;
        queueMicrotask(() => reports.shift()!(name));
      });
      vi.spyOn(console, 'error').mockImplementation(() => {});
      await Promise.all([exportConfiguration(), exportConfiguration(), exportConfiguration()]);
      expect(titles()).toEqual([
        'Export Successful: Configuration exported successfully',
        'Export Failed: Could not export configuration: Permission denied',
        'Export Successful: Configuration exported successfully',
      ]);
      expect(host.listenerCount('download://finished')).toBe(0);
    });

    it('gives up on a download the shell never reports', async () => {
      vi.useFakeTimers();
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const done = exportConfiguration();
      await vi.advanceTimersByTimeAsync(60_000);
      await done;
      expect(titles()).toEqual(['Export Failed: Could not export configuration: the download did not start']);
    });
  });
});

describe('restore', () => {
  let store: MemoryCloudStore;
  beforeEach(() => {
    store = createMemoryCloudStore();
    setCloudStore(store);
    setIdentitySource(() => ({ uid: 'u1', getIdToken: async () => 'token' }));
  });
  afterEach(() => {
    setCloudStore(undefined);
    setIdentitySource(null);
  });

  it("writes only the user's text entries and starts the page again 1.5 s later", async () => {
    store.documents.set('users/u1/sync/settings', {
      payload: { fontSize_u1: 'text-xl', 'pivra-theme_u1': 'dark', fontSize_u2: 'text-sm', followWindow_u1: false },
      updatedAt: 1,
    });
    vi.useFakeTimers();
    await restoreFromCloud('u1');
    expect(localStorage.getItem('fontSize_u1')).toBe('text-xl');
    expect(localStorage.getItem('pivra-theme_u1')).toBe('dark');
    expect(localStorage.getItem('fontSize_u2')).toBeNull();
    expect(localStorage.getItem('followWindow_u1')).toBeNull();
    expect(titles()).toEqual([
      'Restoring: Fetching configuration from cloud...',
      'Restore Successful: Restoring app configuration... Restarting.',
    ]);
    await vi.advanceTimersByTimeAsync(1_499);
    expect(reloadPage).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reloadPage).toHaveBeenCalledOnce();
  });

  it.each([
    { name: 'signed out', uid: null, document: undefined, fails: false, says: ['Restore Failed: You must be logged in to restore from cloud.'] },
    {
      name: 'no copy in the cloud',
      uid: 'u1',
      document: undefined,
      fails: false,
      says: ['Restoring: Fetching configuration from cloud...', 'Restore Failed: No backup found in the cloud.'],
    },
    {
      name: 'a copy without a payload',
      uid: 'u1',
      document: { payload: null, updatedAt: 1 },
      fails: false,
      says: ['Restoring: Fetching configuration from cloud...', 'Restore Failed: No backup found in the cloud.'],
    },
    {
      name: 'a read that fails',
      uid: 'u1',
      document: { payload: { fontSize_u1: 'text-xl' }, updatedAt: 1 },
      fails: true,
      says: ['Restoring: Fetching configuration from cloud...', 'Restore Failed: Could not fetch from cloud.'],
    },
  ])('$name', async ({ uid, document, fails, says }) => {
    if (document) store.documents.set('users/u1/sync/settings', document);
    if (fails) {
      store.beforeRead = () => {
        throw new Error('unavailable');
      };
      vi.spyOn(console, 'error').mockImplementation(() => {});
    }
    vi.useFakeTimers();
    await restoreFromCloud(uid);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(titles()).toEqual(says);
    expect(localStorage.length).toBe(0);
    expect(reloadPage).not.toHaveBeenCalled();
  });
});
