import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { invokeCommand, isInsideHost } from '../../bridge';
import { watchLayout } from './layoutWatch';
import { scanZones, sameRectangle, strongestMode, zonesChanged, type InteractionMode, type ZoneRecord } from './zones';

/** Changes within this window after the first one travel to the host together. */
export const ZONE_SEND_DELAY_MS = 40;
/** Extra scans after mount, for views that settle shortly after they appear. */
export const EARLY_SCAN_DELAYS_MS = [100, 300, 600] as const;
export const SCAN_INTERVAL_MS = 250;
/**
 * The periodic scan's pace while the page is at rest: a safety net for a move nothing reports.
 * Each wake of the page costs its web process about 0.7 ms (the view is transparent and covers the
 * screen), four a second about 0.3 % of a core; every reported change brings the 250 ms pace back.
 */
export const REST_SCAN_INTERVAL_MS = 2000;

export interface InteractionContextValue {
  /** Adds or replaces the zone of that id; the same rectangle again sends nothing. */
  registerZone: (id: string, zone: ZoneRecord) => void;
  unregisterZone: (id: string) => void;
  /**
   * The overlay's standing mode, decided by the overlay shell from what is open (and by the
   * sign-in gate while nobody is signed in).
   */
  setInteractionMode: (mode: InteractionMode) => void;
  /**
   * Holds a mode for as long as a view needs it (a drag, an open panel) and answers the release.
   * While claims are held the overlay is in the strongest of them and the standing mode, so a view
   * that lets go never drops the overlay below what another open view still needs. Views that set
   * a mode only for a while use this, never `setInteractionMode`.
   */
  claimInteractionMode: (mode: InteractionMode) => () => void;
  /**
   * Measures the zones and sends them with the mode at once. A hidden page gets no animation
   * frames and late timers, so the window's reveal asks for this first: the host then holds the
   * zones of the view it shows before the window is mapped.
   */
  sendZonesNow: () => void;
  isFocusMode: boolean;
  setIsFocusMode: (flag: boolean) => void;
}

const InteractionContext = createContext<InteractionContextValue | null>(null);

/**
 * Keeps the host told which parts of the overlay take the mouse: the zones that views register,
 * the marked elements found in the document, and the mode. Every send carries the whole list.
 */
export function InteractionProvider({ children }: { children: ReactNode }) {
  const registered = useRef(new Map<string, ZoneRecord>());
  const scanned = useRef(new Map<string, ZoneRecord>());
  const standingMode = useRef<InteractionMode>('floating');
  const claims = useRef(new Map<number, InteractionMode>());
  const lastClaim = useRef(0);
  const mode = useRef<InteractionMode>('floating');
  const sendTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Nothing is scanned or sent outside the host, or before the provider's effects have started.
  const running = useRef(false);
  const [isFocusMode, setIsFocusMode] = useState(false);

  const send = useCallback(() => {
    sendTimer.current = null;
    const zones = new Map(scanned.current);
    for (const [id, zone] of registered.current) zones.set(id, zone);
    invokeCommand('update_interaction_zones', { zones: [...zones.values()], mode: mode.current }).catch(() => {
      // The bridge has logged it as an error. The next change sends everything again, so the
      // host catches up then.
    });
  }, []);

  const scheduleSend = useCallback(() => {
    if (!running.current || sendTimer.current !== null) return;
    sendTimer.current = setTimeout(send, ZONE_SEND_DELAY_MS);
  }, [send]);

  const scan = useCallback(() => {
    if (!running.current) return;
    const next = scanZones(mode.current, (id) => registered.current.has(id));
    if (!zonesChanged(scanned.current, next)) return;
    scanned.current = next;
    scheduleSend();
  }, [scheduleSend]);

  // Also before the provider's own effects have started: the views inside it may reveal the
  // window in the commit that mounts them all, and their effects run first.
  const sendZonesNow = useCallback(() => {
    if (!isInsideHost()) return;
    scanned.current = scanZones(mode.current, (id) => registered.current.has(id));
    if (sendTimer.current !== null) clearTimeout(sendTimer.current);
    send();
  }, [send]);

  const updateMode = useCallback(() => {
    const next = strongestMode(claims.current.values(), standingMode.current);
    if (next === mode.current) return;
    mode.current = next;
    // Which near full-screen elements count depends on the mode.
    scan();
    scheduleSend();
  }, [scan, scheduleSend]);

  const registerZone = useCallback(
    (id: string, zone: ZoneRecord) => {
      const stored = registered.current.get(id);
      if (stored && sameRectangle(stored, zone)) return;
      registered.current.set(id, zone);
      scheduleSend();
    },
    [scheduleSend],
  );

  const unregisterZone = useCallback(
    (id: string) => {
      if (registered.current.delete(id)) scheduleSend();
    },
    [scheduleSend],
  );

  const setInteractionMode = useCallback(
    (next: InteractionMode) => {
      if (next === standingMode.current) return;
      standingMode.current = next;
      updateMode();
    },
    [updateMode],
  );

  const claimInteractionMode = useCallback(
    (claimed: InteractionMode) => {
      const claim = ++lastClaim.current;
      claims.current.set(claim, claimed);
      updateMode();
      return () => {
        if (claims.current.delete(claim)) updateMode();
      };
    },
    [updateMode],
  );

  useEffect(() => {
    if (!isInsideHost()) return;
    running.current = true;
    // The host may still hold what an earlier page or account left there: start from this state.
    scheduleSend();
    scan();

    const timers = EARLY_SCAN_DELAYS_MS.map((delay) => setTimeout(scan, delay));
    // The periodic scan measures layout only when something may have moved, and slows down at rest.
    const layout = watchLayout();
    let resting = false;
    let tickTimer: ReturnType<typeof setTimeout> | null = null;
    const tick = () => {
      if (resting || layout.shouldScan()) scan();
      resting = layout.atRest();
      tickTimer = setTimeout(tick, resting ? REST_SCAN_INTERVAL_MS : SCAN_INTERVAL_MS);
    };
    tickTimer = setTimeout(tick, SCAN_INTERVAL_MS);
    const stopWaking = layout.onChange(() => {
      if (!resting || tickTimer === null) return;
      resting = false;
      clearTimeout(tickTimer);
      tickTimer = setTimeout(tick, SCAN_INTERVAL_MS);
    });
    let frame: number | null = null;
    const scanNextFrame = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = null;
        scan();
      });
    };
    const observer = new MutationObserver(scanNextFrame);
    observer.observe(document.body, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['style', 'class', 'hidden'],
    });
    window.addEventListener('resize', scan);
    window.addEventListener('scroll', scan, true);

    return () => {
      running.current = false;
      timers.forEach(clearTimeout);
      if (tickTimer !== null) clearTimeout(tickTimer);
      stopWaking();
      layout.dispose();
      if (frame !== null) cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener('resize', scan);
      window.removeEventListener('scroll', scan, true);
      // A provider that is going away speaks no more; the next one sends its own state.
      if (sendTimer.current !== null) clearTimeout(sendTimer.current);
      sendTimer.current = null;
    };
  }, [scan, scheduleSend]);

  const value = useMemo(
    () => ({
      registerZone,
      unregisterZone,
      setInteractionMode,
      claimInteractionMode,
      sendZonesNow,
      isFocusMode,
      setIsFocusMode,
    }),
    [registerZone, unregisterZone, setInteractionMode, claimInteractionMode, sendZonesNow, isFocusMode],
  );
  return <InteractionContext.Provider value={value}>{children}</InteractionContext.Provider>;
}

export function useInteraction(): InteractionContextValue {
  const context = useContext(InteractionContext);
  if (!context) throw new Error('useInteraction must be used within an InteractionProvider');
  return context;
}

/** Holds `mode` while the caller is mounted with it; null holds nothing. */
export function useInteractionModeClaim(mode: InteractionMode | null): void {
  const { claimInteractionMode } = useInteraction();
  useEffect(() => (mode ? claimInteractionMode(mode) : undefined), [mode, claimInteractionMode]);
}
