import { useState } from 'react';

/**
 * The starting values of a view's entrance animation, or `false` (start at rest) for a view that
 * is already there when the window shows. A hidden page draws no animation frames, so an entrance
 * begun while hidden would play only after the window is revealed and hold back what the window
 * shows; the window's appearing is that view's entrance. Decided once, when the view mounts.
 */
export function useEntrance<T>(from: T): T | false {
  const [presentAtReveal] = useState(() => document.visibilityState === 'hidden');
  return presentAtReveal ? false : from;
}
