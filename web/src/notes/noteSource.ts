import type { NoteRecord } from '../foundation/types';
import { getExeName } from '../foundation/utils';
import { identifyApp } from './apps';

/** Where a note was written, as topics, the graph and master notes name it. */
export interface NoteSource {
  /** The application's name; undefined when the binding names none. */
  appName?: string;
  /** The window, page or site it was written in, for grouping only. */
  windowTitle?: string;
}

/** The host of an address or a bare site name, or "" when there is none. */
function hostOf(identifier: string): string {
  const text = identifier.trim();
  if (!text) return '';
  try {
    return new URL(/^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text}`).hostname;
  } catch {
    return '';
  }
}

/**
 * A note's application and window, derived from its binding alone: a binding keeps only a kind
 * and an identifier, so the executable's name stands for a process, the named application for a
 * window, and any page or site counts as the browser with its host as the window.
 */
export function noteSource(note: NoteRecord): NoteSource {
  const binding = note.contextBinding;
  const identifier = binding?.identifier ?? '';
  switch (binding?.type) {
    case 'process': {
      const appName = getExeName(identifier);
      return appName ? { appName } : {};
    }
    case 'window':
      return identifier ? { appName: identifyApp(binding).app, windowTitle: identifier } : {};
    case 'url':
    case 'domain': {
      const host = hostOf(identifier);
      return host ? { appName: 'browser', windowTitle: host } : { appName: 'browser' };
    }
    default:
      return {};
  }
}
