// The page's only way to the native host. Every web part imports from here.
import { getHostWindow, invokeCommand, isInsideHost, listenEvent } from './bridge';

export {
  getHostWindow,
  hostAutostart,
  hostFiles,
  invokeCommand,
  isInsideHost,
  listenEvent,
  listenUntilStopped,
  registerFlushHook,
} from './bridge';
export { openExternalUrl } from './openExternalUrl';
export { useActiveContext } from './useActiveContext';

export type { BridgeWindow } from './bridge';
export type { HostEvent } from './host';
export type { ActiveContext, OpenWindowEntry } from './types';

// The same functions under the names that the notes, capture and voice parts use.
export const isNativeShell = isInsideHost;
export const invokeNative = invokeCommand;
export const listenNative = listenEvent;
export const getCurrentOverlayWindow = getHostWindow;
