import { useLayoutEffect, useState } from 'react';
import { LAYER } from '../layers';

/**
 * A box of its own in the page body, at the stacking level `layer`, for the menus and pickers of
 * one view, removed with the view. Placed there, a popup is drawn whole and above every note,
 * however the view that opened it clips, scrolls or stacks (a floating note clips its body, and
 * each note is a stacking context of its own). The box has no size; its popups place themselves
 * on the page. It exists while `active`.
 */
export function usePopupHost(layer: number = LAYER.notePopups, active = true): HTMLElement | null {
  const [host, setHost] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (!active) return;
    const box = document.createElement('div');
    box.setAttribute('data-popup-host', '');
    box.style.position = 'fixed';
    box.style.left = '0';
    box.style.top = '0';
    box.style.zIndex = String(layer);
    document.body.append(box);
    setHost(box);
    return () => {
      box.remove();
      setHost(null);
    };
  }, [active, layer]);
  return host;
}
