import { useEffect, useState } from 'react';
import { listenEvent } from './bridge';
import type { ActiveContext } from './types';

export const ACTIVE_CONTEXT_EVENT = 'active-context-update';

/** The last active context the host reported, or null until the first one arrives. */
export function useActiveContext(): ActiveContext | null {
  const [context, setContext] = useState<ActiveContext | null>(null);

  useEffect(() => {
    let mounted = true;
    let stop: (() => void) | undefined;
    void listenEvent<ActiveContext>(ACTIVE_CONTEXT_EVENT, (event) => {
      if (mounted) setContext(event.payload);
    }).then((unlisten) => {
      // The stop function exists only once the subscription has resolved; a view that went away
      // meanwhile still has to end it.
      if (mounted) stop = unlisten;
      else unlisten();
    });
    return () => {
      mounted = false;
      stop?.();
    };
  }, []);

  return context;
}
