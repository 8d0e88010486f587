import { ChevronLeft, ChevronRight } from 'lucide-react';

/** The buttons under a flashcard: previous, the mastered toggle, next. */
export function DeckButtons({
  onMove,
  onMark,
  mastered,
  markLabel,
}: {
  onMove: (step: number) => void;
  onMark: () => void;
  mastered: boolean;
  markLabel: string;
}) {
  return (
    <div className="flex justify-between gap-2">
      <button type="button" className="flex items-center" onClick={() => onMove(-1)}>
        <ChevronLeft size={14} aria-hidden="true" />
        Previous
      </button>
      <button type="button" onClick={onMark}>
        {mastered ? 'Mastered!' : markLabel}
      </button>
      <button type="button" className="flex items-center" onClick={() => onMove(1)}>
        Next
        <ChevronRight size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
