import { useSyncExternalStore } from 'react';

// The site's videos live on a media host (a build setting); without one the site shows none.
// They are added only in the browser, after the page is taken over, so the pre-rendered page and
// its first paint carry no media at all.

const MEDIA_HOST = (import.meta.env.VITE_SITE_MEDIA_URL ?? '').trim().replace(/\/+$/, '');

/** The address of a file on the media host, or null when the build names no media host. */
export function mediaUrl(file: string, host: string = MEDIA_HOST): string | null {
  return host ? `${host}/${file}` : null;
}

const noSubscription = () => () => {};

/**
 * False while the page is rendered ahead and while the browser takes that markup over; true from
 * the render after it (and at once for a page rendered in the browser only).
 */
export function useHydrated(): boolean {
  return useSyncExternalStore(
    noSubscription,
    () => true,
    () => false,
  );
}
