import { useEffect, useMemo, useRef } from 'react';
import { isInsideHost, listenEvent } from '../../bridge';
import { isTextEntry, startShortcutRun } from '../globalShortcuts';
import { useSettings } from '../settings/SettingsProvider';
import { matchesShortcutEvent, sanitizeShortcut } from '../utils';

/** Wakes closer together than this count as one. */
export const WAKE_DEBOUNCE_MS = 600;

export const CAPTURE_EVENT = 'magic_capture_triggered';

interface WakeShortcut {
  label: string;
  shortcut: string;
}

/**
 * While `active` (nobody signed in, and the sign-in state known), the program's shortcuts and the
 * capture combination call `onWake`, so that a dismissed sign-in dialog can be brought back.
 */
export function useSignedOutWake(active: boolean, onWake: () => void): void {
  const { newNoteShortcut, dashboardShortcut, lookupShortcut, voiceShortcut, voiceEnabled } = useSettings();

  const latestWake = useRef(onWake);
  useEffect(() => {
    latestWake.current = onWake;
  });
  const lastWake = useRef(-Infinity);

  const shortcuts = useMemo<WakeShortcut[]>(
    () =>
      [
        { label: 'Quick Note', shortcut: sanitizeShortcut(newNoteShortcut, '') },
        { label: 'Dashboard', shortcut: sanitizeShortcut(dashboardShortcut, '') },
        { label: 'Zelvo Lookup', shortcut: sanitizeShortcut(lookupShortcut, '') },
        ...(voiceEnabled ? [{ label: 'Voice', shortcut: sanitizeShortcut(voiceShortcut, '') }] : []),
      ].filter((entry) => entry.shortcut !== ''),
    [newNoteShortcut, dashboardShortcut, lookupShortcut, voiceShortcut, voiceEnabled],
  );

  useEffect(() => {
    if (!active) return;
    let live = true;
    const stops: Array<() => void> = [];

    const wake = () => {
      if (!live) return;
      const now = Date.now();
      if (now - lastWake.current < WAKE_DEBOUNCE_MS) return;
      lastWake.current = now;
      latestWake.current();
    };

    let endRun = () => {};
    if (isInsideHost()) {
      endRun = startShortcutRun(shortcuts.map(({ label, shortcut }) => ({ label, setting: shortcut, onPress: wake })));

      void listenEvent(CAPTURE_EVENT, wake).then((stop) => {
        if (live) stops.push(stop);
        else stop();
      });
    }

    const onKeyDown = (event: KeyboardEvent) => {
      if (isTextEntry(event.target)) return;
      if (!shortcuts.some(({ shortcut }) => matchesShortcutEvent(event, shortcut))) return;
      event.preventDefault();
      wake();
    };
    window.addEventListener('keydown', onKeyDown);

    return () => {
      live = false;
      window.removeEventListener('keydown', onKeyDown);
      for (const stop of stops) stop();
      endRun();
    };
  }, [active, shortcuts]);
}
