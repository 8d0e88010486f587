import { useCallback, useLayoutEffect, useState, type RefObject } from 'react';
import type { Corner, Size } from '../placement';

function windowSize(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}

/**
 * Where a view goes, from its own size: `place` is given the view's size (0 × 0 until it has been
 * laid out) and the window's, and answers the view's top left corner. Asked again whenever either
 * size changes; the size is the view's layout size, which its scale and move animations leave
 * alone. Give `ref` to the view's element; it keeps `shared`, when given, pointing at it too.
 */
export function usePlaced<T extends HTMLElement = HTMLElement>(
  place: (size: Size, view: Size) => Corner,
  shared?: RefObject<T | null>,
): { ref: (element: T | null) => void; corner: Corner } {
  const [element, setElement] = useState<T | null>(null);
  const ref = useCallback(
    (next: T | null) => {
      if (shared) shared.current = next;
      setElement(next);
    },
    [shared],
  );
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  const [view, setView] = useState<Size>(windowSize);

  useLayoutEffect(() => {
    if (!element) return;
    const measure = () => {
      const width = element.offsetWidth;
      const height = element.offsetHeight;
      setSize((last) => (last.width === width && last.height === height ? last : { width, height }));
    };
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [element]);

  useLayoutEffect(() => {
    const follow = () =>
      setView((last) => (last.width === window.innerWidth && last.height === window.innerHeight ? last : windowSize()));
    follow();
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);

  return { ref, corner: place(size, view) };
}
