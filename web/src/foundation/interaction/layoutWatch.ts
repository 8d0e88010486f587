// Whether anything may have moved a zone since the last scan. A scan measures layout, which a
// page at rest need not pay for four times a second: the periodic scan first asks here.
//
// What can move an element without the page's script saying so: a change of the document (nodes,
// attributes, text), a change of size, a finished load of an image or a font, the pointer or the
// focus entering or leaving an element (hover and focus styles), and a running animation or
// transition. Each marks the page dirty; a running animation keeps it dirty while it runs. Where
// the browser cannot list its animations every tick counts as dirty, and one tick in
// `FULL_SCAN_EVERY` scans anyway, so a cause nothing reports costs at most that long.

/** Ticks of the periodic scan between scans that happen whatever the page reports. */
export const FULL_SCAN_EVERY = 4;

const DIRTYING_EVENTS = ['load', 'pointerover', 'pointerout', 'focusin', 'focusout', 'transitionend', 'animationend'];

export interface LayoutWatch {
  /** Called on each tick of the periodic scan: true when this tick must scan. */
  shouldScan(): boolean;
  /** Nothing reported since the last scan and nothing animating: the page is at rest. */
  atRest(): boolean;
  /** Tells `listener` of every report that something may have moved; answers the unsubscribe. */
  onChange(listener: () => void): () => void;
  dispose(): void;
}

function animationRunning(): boolean {
  if (typeof document.getAnimations !== 'function') return true;
  return document.getAnimations().some((animation) => animation.playState === 'running');
}

export function watchLayout(): LayoutWatch {
  // The first tick scans: the page may have changed before the watch began.
  let dirty = true;
  let ticksSinceScan = 0;
  const listeners = new Set<() => void>();
  const markDirty = () => {
    dirty = true;
    for (const listener of listeners) listener();
  };

  const mutations = new MutationObserver(markDirty);
  mutations.observe(document.documentElement, { childList: true, subtree: true, attributes: true, characterData: true });
  const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(markDirty) : null;
  sizes?.observe(document.documentElement);
  if (document.body) sizes?.observe(document.body);
  for (const type of DIRTYING_EVENTS) document.addEventListener(type, markDirty, true);
  const fonts = document.fonts as FontFaceSet | undefined;
  fonts?.addEventListener?.('loadingdone', markDirty);

  return {
    shouldScan() {
      ticksSinceScan += 1;
      if (!dirty && ticksSinceScan < FULL_SCAN_EVERY && !animationRunning()) return false;
      dirty = false;
      ticksSinceScan = 0;
      return true;
    },
    atRest() {
      return !dirty && !animationRunning();
    },
    onChange(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    dispose() {
      listeners.clear();
      mutations.disconnect();
      sizes?.disconnect();
      for (const type of DIRTYING_EVENTS) document.removeEventListener(type, markDirty, true);
      fonts?.removeEventListener?.('loadingdone', markDirty);
    },
  };
}
