import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeCommand, isInsideHost } from '../../bridge';
import { checkForUpdate, getPendingUpdate, setPendingUpdate, setUpdateAvailable, type Update } from './updateCheck';

export type UpdaterStatus = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'error';

/** How long "You are up to date!" stays. */
export const UP_TO_DATE_MESSAGE_MS = 4000;

function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return fallback;
}

/** The percentage of a download: the bytes so far over the announced total, whole, at most 100. */
export function downloadPercent(received: number, total: number): number {
  return Math.min(100, Math.round((received / total) * 100));
}

/**
 * The settings' updater control: checks for a newer release, downloads and installs it with its
 * progress, and restarts the program once it is in place. It takes over the release the start-up
 * check found, so installing needs no second check. Outside the desktop shell it does nothing.
 */
export function UpdaterButton({ checkOnMount = true }: { checkOnMount?: boolean }) {
  const [status, setStatusState] = useState<UpdaterStatus>('idle');
  const [progress, setProgress] = useState(0);
  const [message, setMessage] = useState('');
  const [update, setUpdate] = useState<Update | null>(null);
  // Read by answers that arrive later: a check must not undo a download that started meanwhile.
  const statusRef = useRef<UpdaterStatus>('idle');
  const mounted = useRef(true);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const setStatus = useCallback((next: UpdaterStatus) => {
    statusRef.current = next;
    setStatusState(next);
  }, []);

  const check = useCallback(
    async (silent: boolean) => {
      if (!isInsideHost()) return;
      clearTimeout(messageTimer.current);
      setMessage('');
      if (!silent) setStatus('checking');
      try {
        const found = await checkForUpdate();
        if (!mounted.current || statusRef.current === 'downloading' || statusRef.current === 'ready') return;
        if (found) {
          setUpdate(found);
          setPendingUpdate(found);
          setStatus('available');
          setUpdateAvailable(true, found.version);
        } else {
          setUpdate(null);
          setStatus('idle');
          setMessage('You are up to date!');
          setUpdateAvailable(false);
          messageTimer.current = setTimeout(() => setMessage(''), UP_TO_DATE_MESSAGE_MS);
        }
      } catch (error) {
        console.error('Failed to check for updates:', error);
        if (silent || !mounted.current) return;
        setStatus('error');
        setMessage(errorText(error, 'Failed to check for updates'));
      }
    },
    [setStatus],
  );

  const install = useCallback(async () => {
    if (!isInsideHost() || !update) return;
    setStatus('downloading');
    setProgress(0);
    let total = 0;
    let received = 0;
    try {
      await update.downloadAndInstall((event) => {
        if (!mounted.current) return;
        if (event.event === 'Started') {
          total = event.data.contentLength ?? 0;
        } else if (event.event === 'Progress') {
          received += event.data.chunkLength ?? 0;
          if (total > 0) setProgress(downloadPercent(received, total));
        } else if (event.event === 'Finished') {
          setProgress(100);
        }
      });
      if (mounted.current) setStatus('ready');
    } catch (error) {
      console.error('Failed to install update:', error);
      if (!mounted.current) return;
      setStatus('error');
      setMessage(errorText(error, 'Failed to install update'));
    }
  }, [setStatus, update]);

  const restart = useCallback(async () => {
    if (!isInsideHost()) return;
    try {
      await invokeCommand('plugin:process|restart');
    } catch (error) {
      setStatus('error');
      setMessage(errorText(error, 'Failed to restart'));
    }
  }, [setStatus]);

  useEffect(() => {
    mounted.current = true;
    if (isInsideHost()) {
      const pending = getPendingUpdate();
      if (pending) {
        setUpdate(pending);
        setStatus('available');
        void check(true);
      } else if (checkOnMount) {
        void check(false);
      }
    }
    return () => {
      mounted.current = false;
      clearTimeout(messageTimer.current);
    };
    // Once per mount: the About section creates the control anew each time it is shown.
  }, []);

  const button =
    'rounded-lg px-3 py-1.5 text-sm font-semibold transition-colors disabled:cursor-not-allowed disabled:opacity-60';
  const primary = `${button} bg-pv-accent text-pv-on-accent hover:opacity-90`;
  const secondary = `${button} border border-pv-border bg-pv-bg text-pv-text hover:border-pv-accent/60`;

  let control;
  switch (status) {
    case 'idle':
      control = (
        <button type="button" className={secondary} onClick={() => void check(false)}>
          Check for updates
        </button>
      );
      break;
    case 'checking':
      control = (
        <button type="button" className={secondary} disabled>
          Checking...
        </button>
      );
      break;
    case 'available':
      control = (
        <button type="button" className={primary} onClick={() => void install()}>
          {`Update to v${update?.version ?? 'new'}`}
        </button>
      );
      break;
    case 'downloading':
      control = (
        <div
          role="progressbar"
          aria-valuenow={progress}
          aria-valuemin={0}
          aria-valuemax={100}
          className="relative overflow-hidden rounded-lg border border-pv-border px-3 py-1.5 text-sm font-semibold text-pv-text"
        >
          <div className="absolute inset-y-0 left-0 bg-pv-accent/40" style={{ width: `${progress}%` }} />
          <span className="relative">{`Downloading ${progress}%`}</span>
        </div>
      );
      break;
    case 'ready':
      control = (
        <button type="button" className={primary} onClick={() => void restart()}>
          Restart to apply
        </button>
      );
      break;
    case 'error':
      control = (
        <button type="button" className={secondary} onClick={() => void check(false)}>
          Retry
        </button>
      );
      break;
  }

  const showMessage = message && status !== 'checking' && status !== 'downloading';
  return (
    <div className="flex items-center gap-3" data-updater-status={status}>
      {control}
      {showMessage && (
        <span role="status" className={`text-xs ${status === 'error' ? 'text-red-400' : 'text-pv-muted'}`}>
          {message}
        </span>
      )}
    </div>
  );
}
