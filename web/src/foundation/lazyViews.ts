import { lazy, useEffect, type ComponentType } from 'react';

// Views that are not needed at start live in chunks of their own. Vite's own preload helper
// wraps each dynamic import below: it adds the chunk's dependency links once, waits for their
// style sheets, and reports a failed dependency through the cancellable "vite:preloadError"
// window event.

type ChunkLoader = () => Promise<unknown>;

/** A view loaded on demand: the export of the view's name from its chunk. */
export function lazyView<Props extends object>(
  load: () => Promise<Record<string, unknown>>,
  name: string,
): ComponentType<Props> {
  return lazy(async () => ({ default: (await load())[name] as ComponentType<Props> }));
}

/**
 * The desktop views that load on demand, fetched ahead at the first idle moment so that opening
 * one needs no download. Each feature adds its view here and renders it with `lazyView` and the
 * same loader: Dashboard, Note, FloatingDictionary, CaptureOverlay, InteractiveOCROverlay,
 * SmartReplyAssistant and CropAndAskModal. The marketing site is not among them.
 */
export const DESKTOP_VIEW_LOADERS: Record<string, ChunkLoader> = {};

/** Starts loading every desktop view; failures are ignored (the view loads when first shown). */
export async function preloadAll(loaders: ChunkLoader[] = Object.values(DESKTOP_VIEW_LOADERS)): Promise<void> {
  await Promise.allSettled(loaders.map((load) => load()));
}

export const PRELOAD_IDLE_TIMEOUT_MS = 5_000;
export const PRELOAD_FALLBACK_DELAY_MS = 3_500;

/** Runs the preload at the first idle moment (at most 5 s away); answers a cancel function. */
export function schedulePreloadAll(preload: () => Promise<void> = preloadAll): () => void {
  const run = () => {
    void preload();
  };
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(run, { timeout: PRELOAD_IDLE_TIMEOUT_MS });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = setTimeout(run, PRELOAD_FALLBACK_DELAY_MS);
  return () => clearTimeout(timer);
}

/** Preloads the desktop views once after the overlay mounts; unmounting first cancels it. */
export function usePreloadDesktopViews(): void {
  useEffect(() => schedulePreloadAll(), []);
}
