import { useEffect, useState } from 'react';
import { invokeCommand, isInsideHost, listenEvent } from './bridge';
import type { ActiveContext } from './types';

export const ACTIVE_CONTEXT_EVENT = 'active-context-update';
/** The host's answer of the last context it sent, or null before the first. */
export const LAST_ACTIVE_CONTEXT_COMMAND = 'get_active_context';

/**
 * The last active context the host reported, or null until the first one arrives. The host sends
 * a context when the window in front changes; the one in front when the page starts listening was
 * sent before (at the program's start, or before a reload), so the page asks for it once it
 * listens, unless a newer one has come meanwhile.
 */
export function useActiveContext(): ActiveContext | null {
  const [context, setContext] = useState<ActiveContext | null>(null);

  useEffect(() => {
    let stopped = false;
    let heard = false;
    let stop: (() => void) | undefined;
    void listenEvent<ActiveContext>(ACTIVE_CONTEXT_EVENT, (event) => {
      if (stopped) return;
      heard = true;
      setContext(event.payload);
    }).then(async (unlisten) => {
      if (stopped) {
        unlisten();
        return;
      }
      stop = unlisten;
      if (!isInsideHost()) return;
      try {
        const last = await invokeCommand<ActiveContext | null>(LAST_ACTIVE_CONTEXT_COMMAND);
        if (!stopped && !heard && last) setContext(last);
      } catch {
        // The bridge has logged it; the next change of window tells the page.
      }
    });
    return () => {
      stopped = true;
      stop?.();
    };
  }, []);

  return context;
}
