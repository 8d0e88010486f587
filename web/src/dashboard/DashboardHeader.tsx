import {
  ArrowLeft,
  Calendar,
  Check,
  Columns3,
  LayoutGrid,
  Maximize2,
  Minimize2,
  Monitor,
  Moon,
  Plus,
  Search,
  Sun,
  X,
} from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import type { RefObject } from 'react';
import type { NoteRecord } from '../foundation/types';
import { useTheme, type ThemeChoice } from '../foundation/theme/ThemeProvider';
import { cn } from '../foundation/utils';
import { SpaceSwitcher } from './SpaceSwitcher';
import { SyncIndicator } from './SyncIndicator';
import type { CustomDateRange, DateFilter, LayoutView } from './useDashboardState';

export interface DashboardHeaderProps {
  showSettings: boolean;
  setShowSettings: (shown: boolean) => void;
  notesCount: number;
  search: string;
  setSearch: (text: string) => void;
  searchInputRef: RefObject<HTMLInputElement | null>;
  onNewNote?: () => void;
  onClose: () => void;
  dateFilter: DateFilter;
  setDateFilter: (filter: DateFilter) => void;
  showCustomDate: boolean;
  setShowCustomDate: (shown: boolean) => void;
  customDateRange: CustomDateRange;
  setCustomDateRange: (range: CustomDateRange) => void;
  layoutView: LayoutView;
  setLayoutView: (view: LayoutView) => void;
  isExpanded: boolean;
  setIsExpanded: (expanded: boolean) => void;
  /** Every note of every space: what the manual upload sends. */
  notes: NoteRecord[];
}

export function nextTheme(theme: ThemeChoice): ThemeChoice {
  if (theme === 'light') return 'dark';
  if (theme === 'dark') return 'system';
  return 'light';
}

const THEME_ICONS = { dark: Moon, light: Sun, system: Monitor } as const;

const DATE_CHOICES: Array<{ id: Exclude<DateFilter, 'custom'>; label: string }> = [
  { id: 'all', label: 'All Time' },
  { id: 'day', label: 'This day' },
  { id: 'week', label: 'This week' },
  { id: 'month', label: 'This month' },
];

const roundButton =
  'flex size-12 shrink-0 items-center justify-center rounded-full border border-pv-border bg-pv-panel text-pv-muted hover:text-pv-text';
const Divider = () => <div className="h-8 w-px bg-pv-border" />;

function DateFilterControl(props: Pick<
  DashboardHeaderProps,
  'dateFilter' | 'setDateFilter' | 'showCustomDate' | 'setShowCustomDate' | 'customDateRange' | 'setCustomDateRange'
>) {
  const { dateFilter, setDateFilter, showCustomDate, setShowCustomDate, customDateRange, setCustomDateRange } = props;
  const tinted = dateFilter !== 'all' || showCustomDate;
  const setRange = (range: CustomDateRange) => {
    setCustomDateRange(range);
    setDateFilter('custom');
  };
  return (
    <div className="relative">
      <button
        type="button"
        title="Filter by Date"
        aria-expanded={showCustomDate}
        data-tinted={tinted}
        onClick={() => setShowCustomDate(!showCustomDate)}
        className={cn(roundButton, 'size-10', tinted && 'border-pv-accent/40 bg-pv-accent/10 text-pv-accent')}
      >
        <Calendar size={18} aria-hidden="true" />
      </button>
      <AnimatePresence>
        {showCustomDate && (
          <motion.div
            initial={{ opacity: 0, y: 10, scale: 0.95 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: 10, scale: 0.95 }}
            role="dialog"
            aria-label="Filter by Date"
            className="absolute top-full right-0 z-50 mt-2 w-64 rounded-2xl border border-pv-border bg-pv-panel p-2 shadow-xl"
          >
            {DATE_CHOICES.map(({ id, label }) => (
              <button
                key={id}
                type="button"
                aria-pressed={dateFilter === id}
                onClick={() => {
                  setDateFilter(id);
                  setShowCustomDate(false);
                }}
                className={cn(
                  'flex w-full items-center justify-between rounded-lg px-3 py-2 text-sm capitalize',
                  dateFilter === id ? 'bg-pv-accent/10 text-pv-accent' : 'text-pv-text hover:bg-black/5 dark:hover:bg-white/10',
                )}
              >
                {label}
                {dateFilter === id && <Check size={14} aria-hidden="true" />}
              </button>
            ))}
            <div className="mt-2 border-t border-pv-border px-3 pt-2">
              <p className="mb-2 text-xs font-semibold text-pv-muted">Custom Range</p>
              {(
                [
                  ['start', 'Start Date'],
                  ['end', 'End Date'],
                ] as const
              ).map(([bound, label]) => (
                <label key={bound} className="mb-2 block text-xs text-pv-muted">
                  {label}
                  <input
                    type="date"
                    value={customDateRange[bound]}
                    onChange={(event) => setRange({ ...customDateRange, [bound]: event.target.value })}
                    className="mt-1 w-full rounded-lg border border-pv-border bg-pv-bg px-2 py-1 text-sm text-pv-text"
                  />
                </label>
              ))}
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

/** The bar across the top of the dashboard's right-hand column. */
export function DashboardHeader(props: DashboardHeaderProps) {
  const { showSettings, setShowSettings, search, setSearch, searchInputRef, onNewNote, onClose } = props;
  const { layoutView, setLayoutView, isExpanded, setIsExpanded } = props;
  const { theme, setTheme } = useTheme();
  const ThemeIcon = THEME_ICONS[theme];

  return (
    <header className="absolute inset-x-0 top-0 z-30 flex h-24 items-center gap-6 border-b border-pv-border/60 bg-pv-bg/60 px-10 backdrop-blur-2xl">
      {showSettings ? (
        <div className="flex items-center gap-4">
          <button type="button" aria-label="Back" onClick={() => setShowSettings(false)} className={roundButton}>
            <ArrowLeft size={20} aria-hidden="true" />
          </button>
          <h1 className="text-2xl font-bold text-pv-text">Settings</h1>
        </div>
      ) : (
        <div className="shrink-0">
          <h1 className="text-2xl font-bold text-pv-text">Dashboard</h1>
          <p className="text-xs text-pv-muted">{`${props.notesCount} Active Notes`}</p>
        </div>
      )}

      {showSettings ? (
        <div className="flex-1" />
      ) : (
        <div className="group relative mx-auto w-full max-w-[28rem] flex-1">
          <Search
            size={16}
            className="pointer-events-none absolute top-1/2 left-4 -translate-y-1/2 text-pv-muted group-focus-within:text-pv-accent"
            aria-hidden="true"
          />
          <input
            ref={searchInputRef}
            type="text"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Search notes..."
            className="h-11 w-full rounded-full border border-pv-border bg-pv-panel pr-4 pl-10 text-sm text-pv-text outline-none focus:border-pv-accent"
          />
        </div>
      )}

      <div className="flex shrink-0 items-center gap-4">
        {!showSettings && (
          <>
            <SpaceSwitcher />
            <SyncIndicator notes={props.notes} />
            <Divider />
            <button type="button" title="Toggle Theme" onClick={() => setTheme(nextTheme(theme))} className={cn(roundButton, 'size-10')}>
              <ThemeIcon size={18} aria-hidden="true" />
            </button>
            {onNewNote && (
              <button
                type="button"
                title="New Note"
                onClick={() => {
                  onNewNote();
                  onClose();
                }}
                className="flex size-10 items-center justify-center rounded-full bg-pv-accent text-pv-on-accent shadow-lg hover:opacity-90"
              >
                <Plus size={20} aria-hidden="true" />
              </button>
            )}
            <Divider />
            <DateFilterControl {...props} />
            <Divider />
            <div className="flex items-center gap-1 rounded-full border border-pv-border bg-pv-panel p-1">
              {(
                [
                  ['bento', 'Bento Grid', LayoutGrid],
                  ['masonry', 'Masonry Grid', Columns3],
                ] as const
              ).map(([view, title, Icon]) => (
                <button
                  key={view}
                  type="button"
                  title={title}
                  aria-pressed={layoutView === view}
                  onClick={() => setLayoutView(view)}
                  className={cn(
                    'flex size-8 items-center justify-center rounded-full text-pv-muted',
                    layoutView === view && 'bg-pv-bg text-pv-text shadow',
                  )}
                >
                  <Icon size={16} aria-hidden="true" />
                </button>
              ))}
            </div>
            <Divider />
          </>
        )}
        <button
          type="button"
          title={isExpanded ? 'Restore Size' : 'Expand'}
          onClick={() => setIsExpanded(!isExpanded)}
          className={roundButton}
        >
          {isExpanded ? <Minimize2 size={18} aria-hidden="true" /> : <Maximize2 size={18} aria-hidden="true" />}
        </button>
        <button type="button" aria-label="Close Dashboard" onClick={onClose} className={roundButton}>
          <X size={20} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}
