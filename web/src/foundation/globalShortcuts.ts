import { invokeCommand, listenEvent } from '../bridge';
import { notifyShortcutRegistrationError, sanitizeShortcut } from './utils';

// The page's system-wide shortcuts, shared by every part that needs one. The host holds one
// registration per shortcut text, while several parts of the page may want the same shortcut
// (the signed-out gate and the overlay both answer the dashboard shortcut, and one leaves as the
// other arrives). So the page keeps the owners of each shortcut itself, registers it with the host
// when its first owner arrives and releases it when its last owner leaves, and runs every host
// call in order: a release can never land after a later registration of the same shortcut.

export const SHORTCUT_EVENT = 'global-shortcut://event';

interface ShortcutEvent {
  shortcut?: string;
  state?: string;
}

type Handler = () => void;

const owners = new Map<string, Set<Handler>>();
let queue: Promise<unknown> = Promise.resolve();
/** How many callers have the shortcuts set aside now. */
let asideRequests = 0;
/** Whether the host holds none of the page's shortcuts for now; changed only by queued steps. */
let asideInHost = false;

function inOrder<T>(step: () => Promise<T>): Promise<T> {
  const result = queue.then(step);
  queue = result.catch(() => {});
  return result;
}

/**
 * Calls `onPress` on every press of the shortcut anywhere on the desktop. Rejects with the host's
 * error when the shortcut cannot be registered. Answers the function that gives it up again.
 */
export async function addGlobalShortcut(shortcut: string, onPress: Handler): Promise<() => Promise<void>> {
  const handler: Handler = () => onPress();
  const stopListening = await listenEvent<ShortcutEvent>(SHORTCUT_EVENT, ({ payload }) => {
    // A press: the event without a state, or with "Pressed". Releases do nothing.
    if (payload?.shortcut !== shortcut || (payload.state !== undefined && payload.state !== 'Pressed')) return;
    if (owners.get(shortcut)?.has(handler)) handler();
  });
  try {
    await inOrder(async () => {
      const current = owners.get(shortcut);
      if (current?.size) {
        current.add(handler);
        return;
      }
      if (asideInHost) {
        // Registered with the host when the shortcuts come back.
        owners.set(shortcut, new Set([handler]));
        return;
      }
      // A registration left by an earlier load of this page would make the host refuse or
      // ignore ours; start from a clean one.
      if (await invokeCommand<boolean>('plugin:global-shortcut|is_registered', { shortcut })) {
        await invokeCommand('plugin:global-shortcut|unregister', { shortcuts: [shortcut] });
      }
      await invokeCommand('plugin:global-shortcut|register', { shortcuts: [shortcut] });
      owners.set(shortcut, new Set([handler]));
    });
  } catch (error) {
    stopListening();
    throw error;
  }

  let removed = false;
  return () => {
    if (removed) return Promise.resolve();
    removed = true;
    stopListening();
    return inOrder(async () => {
      const current = owners.get(shortcut);
      if (!current?.delete(handler) || current.size > 0) return;
      owners.delete(shortcut);
      if (!asideInHost) await invokeCommand('plugin:global-shortcut|unregister', { shortcuts: [shortcut] });
    }).catch(() => {
      // invokeCommand has logged it; the host may hold a registration nobody answers.
    });
  };
}

/**
 * Gives the host's registrations of every page shortcut back until the answered function is
 * called, which registers them again. On X a registered combination goes to the program that
 * grabbed it, never to the focused page, so a shortcut being recorded must not be held by us.
 * Presses meanwhile reach nobody; shortcuts added meanwhile are registered at the return.
 */
export function setAsideGlobalShortcuts(): () => void {
  if (asideRequests++ === 0) {
    void inOrder(async () => {
      asideInHost = true;
      const shortcuts = [...owners.keys()];
      if (shortcuts.length) await invokeCommand('plugin:global-shortcut|unregister', { shortcuts });
    }).catch(() => {});
  }
  let returned = false;
  return () => {
    if (returned) return;
    returned = true;
    if (--asideRequests > 0) return;
    void inOrder(async () => {
      asideInHost = false;
      for (const shortcut of owners.keys()) {
        try {
          await invokeCommand('plugin:global-shortcut|register', { shortcuts: [shortcut] });
        } catch {
          // invokeCommand has logged it; the others still come back.
        }
      }
    });
  };
}

// ---- Registration runs -------------------------------------------------------------------------

/** One action of a registration run. */
export interface ShortcutBinding {
  /** Names the action in the log line of a refused registration. */
  label: string;
  /** The shortcut as the settings hold it; an empty one is skipped without a word. */
  setting: string;
  /** Logged with the setting when it is not a usable shortcut; the run goes on to the next one. */
  invalidLog?: string;
  onPress: () => void;
}

/**
 * Registers the bindings system-wide, one after the other, and answers the run's end, which gives
 * back everything the run registered. A run that has ended registers nothing more and gives back
 * at once what was still on its way, so a replaced run never leaves a shortcut behind.
 */
export function startShortcutRun(bindings: readonly ShortcutBinding[]): () => void {
  let active = true;
  const releases: Array<() => Promise<void>> = [];

  void (async () => {
    for (const { label, setting, invalidLog, onPress } of bindings) {
      if (!setting) continue;
      const shortcut = sanitizeShortcut(setting, '');
      if (!shortcut) {
        console.warn(invalidLog ?? `Skipping invalid ${label} shortcut:`, setting);
        continue;
      }
      if (!active) return;
      try {
        const release = await addGlobalShortcut(shortcut, onPress);
        if (!active) {
          void release();
          return;
        }
        releases.push(release);
      } catch (error) {
        notifyShortcutRegistrationError(label, setting, error);
      }
    }
  })();

  return () => {
    active = false;
    for (const release of releases.splice(0)) void release();
  };
}

/** Key presses typed into a field of the page belong to the field, never to a shortcut. */
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement || target.isContentEditable;
}
