import { invokeCommand, type ActiveContext, type OpenWindowEntry } from '../../bridge';

// What the page knows about other applications' windows: names, titles, and whether the window in
// front shows the site or page a note is bound to.

/** Executable-name fragments that mark a web browser for the site and page matchers. */
const BROWSER_PROCESS_NAMES = [
  'chrome',
  'msedge',
  'edge',
  'firefox',
  'brave',
  'opera',
  'vivaldi',
  'safari',
  'arc',
  'zen',
  'thorium',
  'chromium',
];

const BROWSER_TITLE_SUFFIXES = [
  ' - Microsoft Edge',
  ' - Google Chrome',
  ' - Brave',
  ' - Mozilla Firefox',
  ' - Opera',
  ' - Vivaldi',
];

/** First labels of a host name that say nothing about the site itself. */
const GENERIC_FIRST_LABELS = new Set(['www', 'chat', 'app', 'm', 'mobile', 'dashboard', 'login', 'signup']);

/** The part of the active context that the matchers read. */
export type MatchContext = Pick<ActiveContext, 'process' | 'title'> & { url?: string };

/** The executable's file name without ".exe", in lower case ("C:\\Apps\\Code.EXE" gives "code"). */
export function getExeName(path: string | null | undefined): string {
  if (!path) return '';
  const name = path.split(/[\\/]/).pop() ?? '';
  return name.replace(/\.exe$/i, '').toLowerCase();
}

/** A window title without the decorations browsers add (tab counts, profile and browser name). */
export function cleanWindowTitle(title: string | null | undefined): string {
  if (!title) return '';
  let cleaned = title
    .replace(/ and \d+ other tabs?/gi, '')
    .replace(/ and \d+ more pages?/gi, '')
    // A profile name between the page and the browser's name.
    .replace(/ - [^-]+ - Microsoft Edge$/i, '')
    .replace(/ - [^-]+ - Google Chrome$/i, '');
  for (const suffix of BROWSER_TITLE_SUFFIXES) {
    if (cleaned.toLowerCase().endsWith(suffix.toLowerCase())) cleaned = cleaned.slice(0, -suffix.length);
  }
  return cleaned.trim();
}

/** A short name for where a text came from: the last " - " part of the title, else the process. */
export function getSourceName(title: string, process: string): string {
  if (!title) return process || 'Unknown';
  const parts = title.split(' - ');
  if (parts.length >= 2) return parts[parts.length - 1].trim();
  return process || title;
}

function isBrowserProcess(process: string | undefined): boolean {
  const exe = getExeName(process);
  return BROWSER_PROCESS_NAMES.some((name) => exe.includes(name));
}

/** Lower-case letters and digits only, so "Example Docs" and "example-docs" compare equal. */
function squeeze(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9]/g, '');
}

function containsWord(text: string, word: string): boolean {
  if (!word) return false;
  const escaped = word.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(`\\b${escaped}\\b`, 'i').test(text);
}

function pageText(context: MatchContext): string {
  return cleanWindowTitle(context.title).toLowerCase();
}

/** Whether a browser title names the site, for windows whose page address is unknown. */
function titleNamesSite(page: string, site: string): boolean {
  const squeezed = squeeze(page);
  const whole = squeeze(site);
  const labels = site.split('.');
  const first = squeeze(labels[0]);
  if (labels.length > 2) {
    const name = squeeze(labels[labels.length - 2]);
    if (GENERIC_FIRST_LABELS.has(first)) return squeezed.includes(name) || squeezed.includes(whole);
    return (squeezed.includes(first) && squeezed.includes(name)) || squeezed.includes(whole);
  }
  if (first.length >= 3) return squeezed.includes(first) || squeezed.includes(whole);
  return containsWord(page, labels[0]) || page.includes(site);
}

function siteOfBinding(domain: string): string {
  let site = domain.toLowerCase().trim();
  if (site.startsWith('http://') || site.startsWith('https://')) site = new URL(site).hostname;
  else if (site.includes('/')) site = site.split('/')[0];
  return site.replace(/^www\./, '');
}

/** Whether the window in front shows the bound site or one of its subdomains. */
export function isDomainMatch(context: MatchContext | null | undefined, domain: string | null | undefined): boolean {
  try {
    if (!context || !domain) return false;
    const site = siteOfBinding(domain);
    if (!site) return false;

    if (context.url) {
      let host: string | undefined;
      try {
        host = new URL(context.url).hostname.toLowerCase().replace(/^www\./, '');
      } catch {
        // An address the browser reported but that does not parse: judge by the title instead.
      }
      if (host !== undefined) return host === site || host.endsWith(`.${site}`);
    }

    if (!context.title || !isBrowserProcess(context.process)) return false;
    return titleNamesSite(pageText(context), site);
  } catch {
    return false;
  }
}

function withoutTrailingSlash(address: string): string {
  return address.endsWith('/') ? address.slice(0, -1) : address;
}

function withoutScheme(address: string): string {
  return address.replace(/^https?:\/\//, '');
}

/** Whether the window in front shows the bound page, or a page below it. */
export function isUrlMatch(context: MatchContext | null | undefined, url: string | null | undefined): boolean {
  try {
    if (!context || !url) return false;
    const binding = new URL(url.startsWith('http') ? url : `https://${url}`);

    if (context.url) {
      const page = withoutTrailingSlash(new URL(context.url).href);
      const bound = withoutTrailingSlash(binding.href);
      if (page === bound) return true;
      return withoutScheme(page) === withoutScheme(bound) || withoutScheme(page).startsWith(withoutScheme(bound));
    }

    // Without an address only the title can tell, and it can name the site, not the page.
    if (!context.title) return false;
    const host = binding.hostname.toLowerCase();
    const labels = host.split('.');
    const name = labels.length >= 2 ? labels[labels.length - 2] : labels[0];
    const page = pageText(context);
    const named =
      squeeze(name).length >= 3
        ? squeeze(page).includes(squeeze(name)) || squeeze(page).includes(squeeze(host))
        : containsWord(page, name) || page.includes(host);
    return named && isBrowserProcess(context.process);
  } catch {
    return false;
  }
}

/**
 * Brings another application's window to the front: by its handle when known, else the first
 * open window whose title equals, then contains, the title, else whose process is the one given.
 */
export async function focusWindow(title: string, process?: string, hwnd?: number | null): Promise<void> {
  try {
    if (hwnd) {
      await invokeCommand('focus_window_by_handle', { hwnd });
      return;
    }
    const windows = (await invokeCommand<OpenWindowEntry[]>('get_open_windows', {})) ?? [];
    const picked =
      (title ? windows.find((w) => w.title === title) : undefined) ??
      (title ? windows.find((w) => w.title.includes(title)) : undefined) ??
      (process ? windows.find((w) => w.process.toLowerCase() === process.toLowerCase()) : undefined);
    if (picked) await invokeCommand('focus_window', { pid: picked.pid });
  } catch (error) {
    console.error('Failed to focus window:', error);
  }
}
