import { invokeCommand, listenEvent } from '../bridge';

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
      await invokeCommand('plugin:global-shortcut|unregister', { shortcuts: [shortcut] });
    }).catch(() => {
      // invokeCommand has logged it; the host may hold a registration nobody answers.
    });
  };
}
