import { useCallback, useEffect, useRef, useSyncExternalStore } from 'react';
import { getHostWindow, invokeCommand } from '../../bridge';

/** What `get_screen_metrics` answers: the overlay window's geometry. */
export interface ScreenMetrics {
  physical_x: number;
  physical_y: number;
  physical_width: number;
  physical_height: number;
  scale_factor: number;
  logical_width: number;
  logical_height: number;
}

/** Page and window agree when they differ by at most this many pixels each way. */
export const FIT_TOLERANCE_PX = 2;
/** The pause before each attempt to confirm the fit; the host's guardian takes over after. */
export const FIT_PAUSES_MS = [0, 150, 300, 600, 1000, 1500, 2500, 4000, 6000, 8000] as const;

// Where the overlay's window stands on the screen (physical pixels), as the last sync found it. The
// host reports other windows in screen pixels; the page counts from its own corner.
let overlayPosition: { x: number; y: number } = { x: 0, y: 0 };
const positionListeners = new Set<() => void>();

function setOverlayPosition(x: number, y: number): void {
  if (x === overlayPosition.x && y === overlayPosition.y) return;
  overlayPosition = { x, y };
  for (const listener of positionListeners) listener();
}

/** The overlay window's screen position in physical pixels, refreshed by every window-state sync. */
export function useOverlayPosition(): { x: number; y: number } {
  return useSyncExternalStore(
    (listener) => {
      positionListeners.add(listener);
      return () => positionListeners.delete(listener);
    },
    () => overlayPosition,
  );
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/**
 * Tells the host the page's scale factor, where its window sits (physical pixels) and the size
 * of its viewport (logical pixels), which is what the pointer watcher maps the cursor with.
 */
export async function syncState(): Promise<void> {
  try {
    const hostWindow = getHostWindow();
    const reported = finiteOr(await hostWindow.scaleFactor(), 1);
    const scaleFactor = reported > 0.1 ? reported : 1;
    const position = await hostWindow.innerPosition();
    const x = finiteOr(position?.x, 0);
    const y = finiteOr(position?.y, 0);
    setOverlayPosition(x, y);
    await invokeCommand('update_window_state', {
      scaleFactor,
      x,
      y,
      width: window.innerWidth,
      height: window.innerHeight,
    });
  } catch (error) {
    console.warn('[ScreenSync] Failed to sync window state:', error);
  }
}

/**
 * Checks that the page's viewport has the window's size, asking the host to fit the window again
 * while it has not. Answers whether the fit was confirmed; `stopped` ends the attempts early.
 */
export async function convergeToWindow(stopped: () => boolean): Promise<boolean> {
  const attempts = FIT_PAUSES_MS.length;
  for (let attempt = 1; attempt <= attempts; attempt++) {
    const pause = FIT_PAUSES_MS[attempt - 1];
    if (pause > 0) await sleep(pause);
    if (stopped()) return false;

    let metrics: ScreenMetrics | null = null;
    try {
      metrics = await invokeCommand<ScreenMetrics>('get_screen_metrics');
    } catch (error) {
      console.warn('[ScreenSync] get_screen_metrics failed:', error);
    }
    if (!metrics || !Number.isFinite(metrics.logical_width) || !Number.isFinite(metrics.logical_height)) continue;

    await syncState();
    const windowWidth = Math.round(metrics.logical_width);
    const windowHeight = Math.round(metrics.logical_height);
    const { innerWidth: width, innerHeight: height } = window;
    if (Math.abs(width - windowWidth) <= FIT_TOLERANCE_PX && Math.abs(height - windowHeight) <= FIT_TOLERANCE_PX) {
      console.info(`[ScreenSync] Fit verified (${width}x${height} @ scale ${metrics.scale_factor})`);
      return true;
    }
    console.warn(
      `[ScreenSync] Viewport ${width}x${height} != window ${windowWidth}x${windowHeight} — recalibrating (attempt ${attempt}/${attempts})`,
    );
    try {
      await invokeCommand('recalibrate_window_bounds');
    } catch (error) {
      console.warn('[ScreenSync] recalibrate_window_bounds:', error);
    }
  }
  console.warn('[ScreenSync] Could not verify fit after max attempts — backend fit guardian keeps retrying.');
  return false;
}

/**
 * The page's half of the window fit: one convergence when mounted, and the window state sent
 * again on every resize. Used once, by the overlay shell.
 */
export function useScreenSync(): { syncState: () => Promise<void>; convergeScreenFit: () => Promise<boolean> } {
  const unmounted = useRef(false);
  const converging = useRef(false);

  const convergeScreenFit = useCallback(async () => {
    if (converging.current) return false;
    converging.current = true;
    try {
      return await convergeToWindow(() => unmounted.current);
    } finally {
      converging.current = false;
    }
  }, []);

  useEffect(() => {
    unmounted.current = false;
    void convergeScreenFit();
    const onResize = () => void syncState();
    window.addEventListener('resize', onResize);
    window.addEventListener('orientationchange', onResize);
    return () => {
      unmounted.current = true;
      window.removeEventListener('resize', onResize);
      window.removeEventListener('orientationchange', onResize);
    };
  }, [convergeScreenFit]);

  return { syncState, convergeScreenFit };
}
