// The suggestions for the word at the caret, placed into the page body under the word and kept
// inside the note (or the window). It lets the mouse through everywhere but on its buttons.

import { Plus, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { placePopup, popupBounds } from './spellRules';
import type { SpellPopupState } from './useSpellCheck';

const PER_ROW = 3;

export interface SpellSuggestionPopupProps {
  state: SpellPopupState | null;
  onPick: (suggestion: string) => void;
  onAddToDictionary: () => void;
  onDismiss: () => void;
  /** The stacking level of the editor's popups. */
  layer: number;
}

export function SpellSuggestionPopup({ state, onPick, onAddToDictionary, onDismiss, layer }: SpellSuggestionPopupProps) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number; maxWidth: number } | null>(null);

  useLayoutEffect(() => {
    if (!state) return;
    const measure = () => {
      const rect = box.current?.getBoundingClientRect();
      const measured = rect && rect.width > 0 ? { width: rect.width, height: rect.height } : null;
      setPlace(placePopup(state.anchor, popupBounds(state.bounds, window.innerWidth, window.innerHeight), measured));
    };
    measure();
    window.addEventListener('scroll', measure, true);
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('scroll', measure, true);
      window.removeEventListener('resize', measure);
    };
  }, [state]);

  useEffect(() => {
    if (!state) setPlace(null);
  }, [state]);

  if (!state) return null;
  const rows: string[][] = [];
  for (let i = 0; i < state.suggestions.length; i += PER_ROW) rows.push(state.suggestions.slice(i, i + PER_ROW));
  const keep = (event: React.MouseEvent) => event.preventDefault();

  return createPortal(
    <div
      ref={box}
      data-spellcheck-popup=""
      className="interaction-zone pointer-events-none fixed flex flex-col items-center gap-1 rounded-xl border bg-white p-1.5 shadow-lg dark:bg-neutral-900"
      style={{ zIndex: layer, left: place?.left ?? -9999, top: place?.top ?? -9999, maxWidth: place?.maxWidth }}
    >
      {rows.map((row) => (
        <div key={row.join()} className="flex justify-center gap-1">
          {row.map((suggestion) => (
            <button key={suggestion} type="button" className="pointer-events-auto rounded-full bg-black/5 px-2.5 py-0.5 text-sm" onMouseDown={keep} onClick={() => onPick(suggestion)}>
              {suggestion}
            </button>
          ))}
        </div>
      ))}
      <div className="flex gap-1">
        <button type="button" className="pointer-events-auto flex items-center gap-1 rounded-full px-2 py-0.5 text-xs" onMouseDown={keep} onClick={onAddToDictionary}>
          <Plus size={12} /> Add
        </button>
        <button type="button" title="Dismiss" aria-label="Dismiss" className="pointer-events-auto rounded-full p-1" onMouseDown={keep} onClick={onDismiss}>
          <X size={12} />
        </button>
      </div>
    </div>,
    document.body,
  );
}
