declare global {
  interface Window {
    /** Set by the page shell's first script: the instant all boot timings count from. */
    __PIVRA_BOOT_T0__?: number;
  }
}

/** Whole milliseconds since the boot marker; without a marker, since the page's time origin. */
export function bootElapsedMs(now: number = performance.now()): number {
  const marker = window.__PIVRA_BOOT_T0__;
  const start = typeof marker === 'number' && Number.isFinite(marker) ? marker : 0;
  return Math.round(now - start);
}
