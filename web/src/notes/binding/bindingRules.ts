import type { OpenWindowEntry } from '../../bridge';
import type { ContextBinding, NoteRecord } from '../../foundation/types';
import type { AppInfo } from '../apps';

// What the binding menu offers and how its button names the binding, as plain functions.

export interface ActiveSite {
  host?: string;
  /** The host's last two labels, only when they are not the host itself. */
  rootDomain?: string;
}

const withoutWww = (host: string) => host.replace(/^www\./, '');

/** The site in front, from the context's address. */
export function activeSite(url: string | undefined): ActiveSite {
  if (!url) return {};
  let host: string;
  try {
    host = withoutWww(new URL(url).hostname);
  } catch {
    return {};
  }
  if (!host) return {};
  const labels = host.split('.');
  const root = labels.length > 2 ? labels.slice(-2).join('.') : undefined;
  return { host, rootDomain: root && root !== host ? root : undefined };
}

/** An address as the browser would read one typed without a scheme. */
export function parseLooseUrl(text: string): URL | null {
  try {
    return new URL(text.startsWith('http') ? text : `https://${text}`);
  } catch {
    return null;
  }
}

export interface AppGroup {
  process: string;
  /** The executable of the group's first window; "" when the host gave none. */
  path: string;
  windows: OpenWindowEntry[];
}

/** The open windows by application, applications in alphabetical order, windows as listed. */
export function groupWindows(windows: readonly OpenWindowEntry[]): AppGroup[] {
  const groups = new Map<string, AppGroup>();
  for (const entry of windows) {
    let group = groups.get(entry.process);
    if (!group) {
      group = { process: entry.process, path: entry.path ?? '', windows: [] };
      groups.set(entry.process, group);
    }
    group.windows.push(entry);
  }
  return [...groups.values()].sort((a, b) => a.process.localeCompare(b.process));
}

export const sameBinding = (a: ContextBinding, b: ContextBinding) =>
  a.type === b.type && (a.identifier ?? '') === (b.identifier ?? '');

/** Whether the note carries a suggestion that is not its binding yet. */
export function hasOpenSuggestion(binding: ContextBinding, suggested: NoteRecord['suggestedBindings']): boolean {
  const domainTaken = binding.type === 'domain' && binding.identifier === suggested?.domain;
  const urlTaken = binding.type === 'url' && binding.identifier === suggested?.url;
  return (!!suggested?.domain && !domainTaken) || (!!suggested?.url && !urlTaken);
}

/** The button's label; none for a global note. */
export function bindingLabel(binding: ContextBinding, info: Pick<AppInfo, 'app' | 'sub'>): string | null {
  let label: string;
  switch (binding.type) {
    case 'none':
      return null;
    case 'desktop':
      label = 'Desktop';
      break;
    case 'window':
      label = info.sub;
      break;
    case 'url': {
      const address = parseLooseUrl(binding.identifier);
      label = address ? address.hostname + (address.pathname === '/' ? '' : address.pathname) : info.app;
      break;
    }
    default:
      label = info.app;
  }
  return label === 'Main Window' || label === 'Unbound' ? info.app : label;
}
