import { ChevronRight } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useInteraction } from '../../foundation/interaction';
import { useTheme } from '../../foundation/theme/ThemeProvider';
import type { NoteRecord } from '../../foundation/types';
import { cn } from '../../foundation/utils';
import { tabOpacity, tabTitle } from './dockedAndHidden';
import { tabTextClass, tabTintClass } from './noteColors';
import { LAYER } from '../../foundation/layers';

const TAB_SPRING = { type: 'spring', damping: 24, stiffness: 250, mass: 0.8 } as const;
const TAB_HIDDEN = { opacity: 0, scale: 0.8, filter: 'blur(8px)' };

export interface DockedNoteTabProps {
  note: NoteRecord;
  onRestore: (id: string) => void;
}

/** A docked note as a tab at the left edge; a click brings the note back. */
export function DockedNoteTab({ note, onRestore }: DockedNoteTabProps) {
  const { registerZone, unregisterZone } = useInteraction();
  const { actualTheme } = useTheme();
  const [hovered, setHovered] = useState(false);
  const element = useRef<HTMLButtonElement>(null);
  const zoneId = `docked-${note.id}`;

  // The tab's place in the layout, not its rectangle on screen: a size change is seen while the
  // tab's spring still scales it, and without a compositing manager only the zones show, so a
  // zone taken mid-spring cut the title down to its first letters.
  const report = useCallback(() => {
    const tab = element.current;
    if (!tab) return;
    const origin = tab.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
    registerZone(zoneId, {
      id: zoneId,
      x: origin.left + tab.offsetLeft,
      y: origin.top + tab.offsetTop,
      width: tab.offsetWidth,
      height: tab.offsetHeight,
    });
  }, [registerZone, zoneId]);
  useEffect(() => {
    const tab = element.current;
    if (!tab) return;
    report();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(report) : null;
    observer?.observe(tab);
    return () => observer?.disconnect();
  }, [report, hovered]);
  useEffect(() => () => unregisterZone(zoneId), [unregisterZone, zoneId]);

  const dark = actualTheme === 'dark';
  return (
    <motion.button
      ref={element}
      id={zoneId}
      type="button"
      layout
      initial={TAB_HIDDEN}
      animate={{ opacity: 1, scale: 1, filter: 'blur(0px)' }}
      exit={TAB_HIDDEN}
      transition={TAB_SPRING}
      aria-label={tabTitle(note)}
      onClick={() => onRestore(note.id)}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      className={cn(
        'pointer-events-auto relative flex h-9 items-center gap-1.5 overflow-hidden rounded-r-full border border-l-0 border-pv-border pl-2 pr-2',
        'transition-[width,box-shadow,backdrop-filter] duration-300',
        hovered ? 'shadow-lg backdrop-blur-md' : 'w-8 shadow-sm backdrop-blur-sm',
        tabTextClass(note.color, dark),
      )}
    >
      <span className="absolute inset-0 -z-10 bg-pv-bg" data-testid="tab-background" style={{ opacity: tabOpacity(note.opacity, hovered) }}>
        <span className={cn('absolute inset-0', tabTintClass(note.color, dark))} />
      </span>
      {hovered && <span className="max-w-[200px] truncate whitespace-nowrap text-xs font-bold">{tabTitle(note)}</span>}
      <ChevronRight size={16} className={cn('shrink-0 transition-transform duration-300', hovered && 'translate-x-0.5')} />
    </motion.button>
  );
}

export interface DockedNotesRailProps {
  dockedNotes: NoteRecord[];
  onRestoreNote: (id: string) => void;
}

/** The docked notes' tabs, a column at the left edge of the page; nothing while none is docked. */
export function DockedNotesRail({ dockedNotes, onRestoreNote }: DockedNotesRailProps) {
  // An empty overlay holds no element at all. The last tab therefore leaves without its animation:
  // its note comes back as a floating note at that moment, which draws the eye anyway.
  if (dockedNotes.length === 0) return null;
  return (
    <div className="pointer-events-none fixed left-0 top-1/2 flex -translate-y-1/2 flex-col items-start gap-2" style={{ zIndex: LAYER.dockedTabs }}>
      <AnimatePresence>
        {dockedNotes.map((note) => (
          <DockedNoteTab key={note.id} note={note} onRestore={onRestoreNote} />
        ))}
      </AnimatePresence>
    </div>
  );
}
