import { useEffect, useState } from 'react';
import { listenUntilStopped } from './bridge';
import type { ActiveContext } from './types';

export const ACTIVE_CONTEXT_EVENT = 'active-context-update';

/** The last active context the host reported, or null until the first one arrives. */
export function useActiveContext(): ActiveContext | null {
  const [context, setContext] = useState<ActiveContext | null>(null);

  useEffect(() => listenUntilStopped<ActiveContext>(ACTIVE_CONTEXT_EVENT, (event) => setContext(event.payload)), []);

  return context;
}
