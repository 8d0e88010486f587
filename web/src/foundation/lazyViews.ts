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

/** Calls `run` at the first idle moment (at most 5 s away); answers a cancel function. */
function whenIdle(run: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(run, { timeout: PRELOAD_IDLE_TIMEOUT_MS });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = setTimeout(run, PRELOAD_FALLBACK_DELAY_MS);
  return () => clearTimeout(timer);
}

/**
 * Runs the preload at the first idle moment after the page's next frame (at most 5 s after it);
 * answers a cancel function. The desktop views' chunks (the note editor's among them) are half a
 * megabyte of script to parse: fetched before the window first shows, they would hold back its
 * first frame, which a hidden page does not draw. Once the frame is up they make the first note
 * and the first dashboard open without a download.
 */
export function schedulePreloadAll(preload: () => Promise<void> = preloadAll): () => void {
  let cancelIdle: (() => void) | null = null;
  const frame = requestAnimationFrame(() => {
    cancelIdle = whenIdle(() => void preload());
  });
  return () => {
    cancelAnimationFrame(frame);
    cancelIdle?.();
  };
}

/** Preloads the desktop views once after the overlay mounts; unmounting first cancels it. */
export function usePreloadDesktopViews(): void {
  useEffect(() => schedulePreloadAll(), []);
}
