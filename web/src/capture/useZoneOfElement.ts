import { useLayoutEffect, type RefObject } from 'react';
import { useInteraction } from '../foundation/interaction';

const ZONE_MARGIN = 10;

/**
 * Registers the element's rectangle, grown by 10 pixels on every side, as the zone of that id
 * while `active`, again whenever its size or one of `remeasureOn` changes.
 */
export function useZoneOfElement(id: string, ref: RefObject<HTMLElement | null>, active: boolean, remeasureOn: unknown[]) {
  const { registerZone, unregisterZone } = useInteraction();
  useLayoutEffect(() => {
    const element = ref.current;
    if (!active || !element) return;
    const report = () => {
      const rect = element.getBoundingClientRect();
      registerZone(id, {
        id,
        x: rect.x - ZONE_MARGIN,
        y: rect.y - ZONE_MARGIN,
        width: rect.width + 2 * ZONE_MARGIN,
        height: rect.height + 2 * ZONE_MARGIN,
      });
    };
    report();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(report);
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      unregisterZone(id);
    };
  }, [id, ref, active, registerZone, unregisterZone, ...remeasureOn]);
}
