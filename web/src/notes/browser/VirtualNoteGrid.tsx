import { useVirtualizer } from '@tanstack/react-virtual';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { NoteRecord } from '../../foundation/types';

export const CARD_MIN_WIDTH = 300;
export const GRID_GAP = 24;
/** 16rem. */
export const BENTO_ROW_HEIGHT = 256;
const MASONRY_ESTIMATE = 320;

/** The nearest ancestor that scrolls, or the page. */
function scrollParent(element: HTMLElement | null): HTMLElement {
  for (let node = element?.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/** How many columns of at least `minWidth` fit, with the gap between them. */
export function columnCount(width: number, minWidth = CARD_MIN_WIDTH): number {
  return Math.max(1, Math.floor((width + GRID_GAP) / (minWidth + GRID_GAP)));
}

export interface VirtualNoteGridProps {
  notes: readonly NoteRecord[];
  layoutView: string;
  renderNoteCard: (note: NoteRecord, index: number) => ReactNode;
  /** The narrowest column; the topics view's clusters use narrower ones. */
  minColumnWidth?: number;
  testId?: string;
}

/**
 * Cards in a grid that the dashboard's own scrolling moves, with only the cards near the view in
 * the page: bento as rows of equal cells, masonry as columns of cards as tall as they are.
 */
export function VirtualNoteGrid({ notes, layoutView, renderNoteCard, minColumnWidth = CARD_MIN_WIDTH, testId }: VirtualNoteGridProps) {
  const container = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [width, setWidth] = useState(0);
  const [scrollMargin, setScrollMargin] = useState(0);

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    setScroller(scrollParent(element));
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Where the grid starts inside what scrolls: what stands above it may change at any render.
  useLayoutEffect(() => {
    const element = container.current;
    if (!element || !scroller) return;
    const margin = element.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    if (Math.abs(margin - scrollMargin) >= 1) setScrollMargin(margin);
  });

  const bento = layoutView === 'bento';
  const columns = columnCount(width || 1000, minColumnWidth);
  const rows = bento ? Math.ceil(notes.length / columns) : notes.length;
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scroller,
    estimateSize: () => (bento ? BENTO_ROW_HEIGHT : MASONRY_ESTIMATE) + GRID_GAP,
    overscan: bento ? 1 : 4,
    lanes: bento ? 1 : columns,
    gap: 0,
    scrollMargin,
    getItemKey: (index) => (bento ? `row-${index}` : notes[index].id),
    initialRect: { width: 1000, height: 900 },
  });

  return (
    <div ref={container} data-testid={testId} style={{ position: 'relative', height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((item) => {
        const top = item.start - scrollMargin;
        if (bento) {
          const first = item.index * columns;
          return (
            <div
              key={item.key}
              style={{
                position: 'absolute',
                top,
                left: 0,
                width: '100%',
                height: BENTO_ROW_HEIGHT,
                display: 'grid',
                gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
                gap: GRID_GAP,
              }}
            >
              {notes.slice(first, first + columns).map((note, offset) => (
                <div key={note.id} className="min-w-0">
                  {renderNoteCard(note, first + offset)}
                </div>
              ))}
            </div>
          );
        }
        const note = notes[item.index];
        return (
          <div
            key={item.key}
            data-index={item.index}
            ref={virtualizer.measureElement}
            style={{
              position: 'absolute',
              top,
              left: item.lane * (minColumnWidth + GRID_GAP),
              width: minColumnWidth,
              paddingBottom: GRID_GAP,
            }}
          >
            {renderNoteCard(note, item.index)}
          </div>
        );
      })}
    </div>
  );
}
