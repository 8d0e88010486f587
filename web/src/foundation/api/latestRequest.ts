import { useEffect, useState } from 'react';

// Long operations take an abort signal, and a newer request of the same kind aborts the older
// one, so a slow answer to a question the user has already replaced never shows up late.

export interface LatestRequest {
  /** A signal for a new request; the request started before it is aborted. */
  next(): AbortSignal;
  /** Aborts the request under way, if any. */
  cancel(): void;
}

export function createLatestRequest(): LatestRequest {
  let controller: AbortController | null = null;
  return {
    next() {
      controller?.abort();
      controller = new AbortController();
      return controller.signal;
    },
    cancel() {
      controller?.abort();
      controller = null;
    },
  };
}

/** One LatestRequest for the life of a component; what is still running is aborted when it unmounts. */
export function useLatestRequest(): LatestRequest {
  const [latest] = useState(createLatestRequest);
  useEffect(() => () => latest.cancel(), [latest]);
  return latest;
}

/** Whether a failure is the abort of its request, which callers pass on and never show. */
export function isAbortError(error: unknown, signal?: AbortSignal): boolean {
  if (signal?.aborted) return true;
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}
