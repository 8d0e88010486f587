import { Cloud, CloudOff, CircleExclamationPoint, LoaderCircle } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useRef, useState } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import {
  ANONYMOUS_USER_ID,
  readUserValue,
  sendWindowEvent,
  USER_KEYS,
  useWindowEvent,
  writeUserValue,
} from '../foundation/storage';
import { pushSyncDoc } from '../foundation/sync/cloudSync';
import type { NoteRecord } from '../foundation/types';
import { cn } from '../foundation/utils';

type CollectionStatus = 'syncing' | 'synced' | 'error' | 'idle';

/** A finished upload goes back to rest after this long. */
export const SYNCED_SHOWN_MS = 5_000;
/** After a failure popup, further ones stay silent this long. */
export const SYNC_ERROR_SILENCE_MS = 86_400_000;
/** The same failure again within this time raises no second popup. */
export const SYNC_ERROR_REPEAT_MS = 3_000;

function overallStatus(statuses: Record<string, CollectionStatus>): CollectionStatus {
  const values = Object.values(statuses);
  if (values.includes('syncing')) return 'syncing';
  if (values.includes('error')) return 'error';
  if (values.includes('synced')) return 'synced';
  return 'idle';
}

const LABELS: Partial<Record<CollectionStatus, string>> = {
  syncing: 'Syncing...',
  error: 'Sync Error',
  synced: 'Synced',
};

/**
 * The cloud-sync pill of the dashboard's header: the state of each collection's uploads while the
 * dashboard is open, failure popups within their silence rules, and a click to upload the notes.
 */
export function SyncIndicator({ notes }: { notes: NoteRecord[] }) {
  const { user } = useAuth();
  const [statuses, setStatuses] = useState<Record<string, CollectionStatus>>({});
  const [lastError, setLastError] = useState<string | null>(null);
  const [lastSyncs, setLastSyncs] = useState<Record<string, { count: number; timestamp: number }>>({});
  const [hovered, setHovered] = useState(false);
  const lastToast = useRef({ time: 0, message: '' });
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const userId = user?.uid ?? ANONYMOUS_USER_ID;

  useWindowEvent('pivra-sync-status', (event) => {
    const { collection, status, error, count, timestamp } = event;
    setStatuses((current) => ({ ...current, [collection]: status }));
    if (error) setLastError(error);

    if (status === 'synced' && count !== undefined && timestamp !== undefined) {
      setLastSyncs((current) => ({ ...current, [collection]: { count, timestamp } }));
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setStatuses((current) => (current[collection] === 'synced' ? { ...current, [collection]: 'idle' } : current));
      }, SYNCED_SHOWN_MS);
      timers.current.add(timer);
    }

    if (status === 'error') {
      const now = Date.now();
      const silencedAt = parseInt(readUserValue(USER_KEYS.lastSyncErrorNotificationTime, userId) ?? '', 10) || 0;
      if (now - silencedAt < SYNC_ERROR_SILENCE_MS) {
        console.log('[Firebase Sync] Suppressed sync failed notification (within 24 hours silence window)');
        return;
      }
      const message = error || `Failed to sync ${collection}`;
      if (now - lastToast.current.time > SYNC_ERROR_REPEAT_MS || message !== lastToast.current.message) {
        lastToast.current = { time: now, message };
        writeUserValue(USER_KEYS.lastSyncErrorNotificationTime, userId, String(now));
        sendWindowEvent('pivra-toast', {
          title: 'Sync Failed',
          message: `${message}. (Sync error alerts will be silenced for 24 hours to avoid spamming)`,
          type: 'error',
        });
      }
    }
  });

  const overall = overallStatus(statuses);
  const knowsLastSync = Object.keys(lastSyncs).length > 0;

  const upload = async () => {
    if (overall === 'syncing' || !user) return;
    try {
      await pushSyncDoc('notes', notes);
    } catch (error) {
      console.error('Manual sync failed:', error);
    }
  };

  let icon;
  if (!user) icon = <CloudOff size={18} className="text-pv-muted" aria-hidden="true" />;
  else if (overall === 'syncing') icon = <LoaderCircle size={18} className="animate-spin text-pv-accent" aria-hidden="true" />;
  else if (overall === 'synced') icon = <Cloud size={18} className="text-green-500" aria-hidden="true" />;
  else if (overall === 'error') icon = <CircleExclamationPoint size={18} className="text-red-500" aria-hidden="true" />;
  else icon = <Cloud size={18} className={knowsLastSync ? 'text-pv-accent' : 'text-pv-muted'} data-known={knowsLastSync} aria-hidden="true" />;

  const label = LABELS[overall];
  const syncing = Object.entries(statuses)
    .filter(([, status]) => status === 'syncing')
    .map(([name]) => name);

  return (
    <div className="relative" onMouseEnter={() => setHovered(true)} onMouseLeave={() => setHovered(false)}>
      <button
        type="button"
        aria-label="Cloud sync"
        data-status={overall}
        onClick={() => void upload()}
        className="flex h-10 items-center gap-2 rounded-full border border-pv-border bg-pv-panel px-3 text-xs font-semibold text-pv-text"
      >
        {icon}
        <AnimatePresence initial={false}>
          {label && (
            <motion.span
              key={label}
              initial={{ opacity: 0, width: 0 }}
              animate={{ opacity: 1, width: 'auto' }}
              exit={{ opacity: 0, width: 0 }}
              className={cn('overflow-hidden whitespace-nowrap', overall === 'error' && 'text-red-500')}
            >
              {label}
            </motion.span>
          )}
        </AnimatePresence>
      </button>
      {hovered && (
        <div role="tooltip" className="absolute top-full right-0 z-50 mt-2 w-56 rounded-xl border border-pv-border bg-pv-panel p-3 text-xs shadow-xl">
          <div className="font-bold text-pv-text">
            {!user ? (
              'Not logged in (Local only)'
            ) : overall === 'syncing' ? (
              `Syncing ${syncing.join(', ')}...`
            ) : overall === 'error' ? (
              `Sync error: ${lastError ?? 'Unknown'}`
            ) : knowsLastSync ? (
              <>
                Last syncs:
                {Object.entries(lastSyncs).map(([name, { timestamp }]) => (
                  <div key={name} className="font-normal text-pv-muted">
                    {`• ${name}: ${new Date(timestamp).toLocaleTimeString()}`}
                  </div>
                ))}
              </>
            ) : (
              'Ready to sync'
            )}
          </div>
          <div className="mt-2 border-t border-pv-border pt-2 text-pv-muted">Click to sync now</div>
        </div>
      )}
    </div>
  );
}
