// Which parts of the overlay take the mouse, and the page's half of the window fit.
export {
  InteractionProvider,
  useInteraction,
  useInteractionModeClaim,
  type InteractionContextValue,
} from './InteractionProvider';
export { useOverlayPosition, useScreenSync, type ScreenMetrics } from './useScreenSync';
export type { InteractionMode, ZoneRecord } from './zones';
