import { useEffect, useRef } from 'react';
import { isInsideHost } from '../bridge';
import { isTextEntry, startShortcutRun, type ShortcutBinding } from './globalShortcuts';
import { matchesShortcutEvent, type ShortcutKeyEvent } from './utils';

interface ActionSpec {
  label: string;
  invalidLog: string;
  fallback: string;
  /** Presses closer together than this run the action once; 0 runs every press. */
  leastMs: number;
  /** Keys the page answers besides the shortcut itself. */
  extraKeys: (event: ShortcutKeyEvent) => boolean;
}

const altWith = (letter: string) => (event: ShortcutKeyEvent) =>
  event.altKey && (event.key === letter || event.key === letter.toUpperCase());

export const SHORTCUT_ACTIONS = {
  newNote: {
    label: 'New Note',
    invalidLog: 'Skipping invalid new note shortcut:',
    fallback: 'CommandOrControl+Space',
    leastMs: 500,
    extraKeys: (event) => (event.ctrlKey || event.metaKey) && event.code === 'Space',
  },
  dashboard: {
    label: 'Dashboard',
    invalidLog: 'Skipping invalid dashboard shortcut:',
    fallback: 'Alt+H',
    leastMs: 0,
    extraKeys: altWith('h'),
  },
  lookup: {
    label: 'Zelvo Lookup',
    invalidLog: 'Skipping invalid lookup shortcut:',
    fallback: 'Alt+Q',
    leastMs: 800,
    extraKeys: altWith('q'),
  },
} as const satisfies Record<string, ActionSpec>;

type ActionName = keyof typeof SHORTCUT_ACTIONS;
const ORDER: ActionName[] = ['newNote', 'dashboard', 'lookup'];

/**
 * The program's new-note, dashboard and look-up shortcuts: registered system-wide inside the host,
 * and answered on the page itself as well while it has the keyboard. An action that is not given
 * is neither registered nor answered. The latest action functions are used without registering
 * again; a changed shortcut ends the old registrations and makes new ones.
 */
export function useGlobalShortcuts(
  newNoteShortcut: string,
  dashboardShortcut: string,
  lookupShortcut: string,
  onNewNote?: () => void,
  onDashboard?: () => void,
  onLookup?: () => void,
): void {
  const actions = useRef<Record<ActionName, (() => void) | undefined>>({
    newNote: onNewNote,
    dashboard: onDashboard,
    lookup: onLookup,
  });
  useEffect(() => {
    actions.current = { newNote: onNewNote, dashboard: onDashboard, lookup: onLookup };
  });
  // Shared by the system-wide shortcut and the page's keys of the same action.
  const lastRun = useRef<Record<ActionName, number>>({ newNote: 0, dashboard: 0, lookup: 0 });

  const given = { newNote: Boolean(onNewNote), dashboard: Boolean(onDashboard), lookup: Boolean(onLookup) };
  const presentKey = ORDER.filter((name) => given[name]).join(',');

  useEffect(() => {
    const names = presentKey ? (presentKey.split(',') as ActionName[]) : [];
    const shortcuts: Record<ActionName, string> = {
      newNote: newNoteShortcut,
      dashboard: dashboardShortcut,
      lookup: lookupShortcut,
    };

    const run = (name: ActionName) => {
      const { leastMs } = SHORTCUT_ACTIONS[name];
      const now = Date.now();
      if (leastMs > 0 && now - lastRun.current[name] < leastMs) return;
      lastRun.current[name] = now;
      actions.current[name]?.();
    };

    const onKeyDown = (event: KeyboardEvent) => {
      if (isTextEntry(event.target)) return;
      for (const name of names) {
        const spec = SHORTCUT_ACTIONS[name];
        if (!matchesShortcutEvent(event, shortcuts[name] || spec.fallback) && !spec.extraKeys(event)) continue;
        event.preventDefault();
        run(name);
        return;
      }
    };
    window.addEventListener('keydown', onKeyDown);

    const bindings: ShortcutBinding[] = names.map((name) => ({
      label: SHORTCUT_ACTIONS[name].label,
      invalidLog: SHORTCUT_ACTIONS[name].invalidLog,
      setting: shortcuts[name],
      onPress: () => run(name),
    }));
    const endRun = isInsideHost() ? startShortcutRun(bindings) : () => {};

    return () => {
      window.removeEventListener('keydown', onKeyDown);
      endRun();
    };
  }, [newNoteShortcut, dashboardShortcut, lookupShortcut, presentKey]);
}
