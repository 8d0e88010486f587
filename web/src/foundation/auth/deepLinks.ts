import { getHostWindow, listenEvent } from '../../bridge';

export const DEEP_LINK_SCHEME = 'pivra://';
/** The host part of the link that the hosted sign-in page returns with. */
export const SIGN_IN_LINK_HOST = 'auth';

export const NEW_URL_EVENT = 'deep-link://new-url';
export const SECOND_INSTANCE_EVENT = 'single-instance';

function parseUrl(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

function fragmentParams(url: URL): URLSearchParams {
  return new URLSearchParams(url.hash.replace(/^#/, ''));
}

/**
 * The `id_token` of a deep link: the query parameter (decoded), else the same parameter in the
 * fragment, else the raw text after "id_token=" up to the next "&" (not decoded; also for a text
 * that does not parse as a URL). Null when there is none.
 */
export function extractIdToken(url: string): string | null {
  const parsed = parseUrl(url);
  if (parsed) {
    const token = parsed.searchParams.get('id_token') || fragmentParams(parsed).get('id_token');
    if (token) return token;
  }
  // Only a whole parameter name counts: "xid_token=" is some other parameter.
  const raw = /(?:^|\W)id_token=([^&]*)/.exec(url);
  return raw?.[1] || null;
}

/** The host part of a link ("auth" for the sign-in link), or "" when it does not parse. */
export function deepLinkHost(url: string): string {
  return parseUrl(url)?.hostname ?? '';
}

/** The one-time `state` a sign-in link carries, in its query or fragment; null when absent. */
export function extractSignInState(url: string): string | null {
  const parsed = parseUrl(url);
  if (!parsed) return null;
  return parsed.searchParams.get('state') || fragmentParams(parsed).get('state') || null;
}

/**
 * The same link may reach the page more than once (the launch queue, the new-URL event and a
 * second start's arguments each serialise it their own way): one key per link.
 */
export function deepLinkKey(url: string): string {
  return parseUrl(url)?.href ?? url;
}

/**
 * Brings the overlay window forward: always on top, shown, unminimized, focused. Each step that
 * fails is logged and skipped; nothing here fails the caller.
 */
export async function refocusMainWindow(): Promise<void> {
  try {
    const win = getHostWindow();
    const steps: Array<[string, (() => Promise<void>) | undefined]> = [
      ['set always on top', win.setAlwaysOnTop && (() => win.setAlwaysOnTop!(true))],
      ['show', win.show],
      ['unminimize', win.unminimize],
      ['focus', win.setFocus],
    ];
    for (const [name, step] of steps) {
      if (!step) continue;
      try {
        await step.call(win);
      } catch (error) {
        console.warn(`[auth] Could not ${name} the app window:`, error);
      }
    }
  } catch (error) {
    console.error('Could not refocus app window:', error);
  }
}

/**
 * Listens to the deep-link service's "deep-link://new-url" and hands each payload's URL texts to
 * the callback (a payload that is not a list hands nothing). Answers the function that stops.
 */
export function listenDeepLinks(callback: (urls: string[]) => void): Promise<() => void> {
  return listenEvent<unknown>(NEW_URL_EVENT, (event) => {
    if (Array.isArray(event.payload)) callback(event.payload.filter((u): u is string => typeof u === 'string'));
  });
}

/** Listens to a second start's argument list and hands on its "pivra://" texts. */
export function listenSecondInstanceLinks(callback: (urls: string[]) => void): Promise<() => void> {
  return listenEvent<unknown>(SECOND_INSTANCE_EVENT, (event) => {
    if (!Array.isArray(event.payload)) return;
    callback(event.payload.filter((a): a is string => typeof a === 'string' && a.startsWith(DEEP_LINK_SCHEME)));
  });
}
