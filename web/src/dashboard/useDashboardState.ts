import { useMemo, useState } from 'react';
import type { NoteRecord } from '../foundation/types';
import { useWindowEvent } from '../foundation/storage';
import { identifyBinding, type AppIdentity, type IdentifyApp } from './appIdentity';

export type DateFilter = 'all' | 'day' | 'week' | 'month' | 'custom';
export type LayoutView = 'bento' | 'masonry';

/** Dates as date fields give them ("2026-03-01"), or "" when not set. */
export interface CustomDateRange {
  start: string;
  end: string;
}

/** The application group chosen in the notes browser, and within it a window, page or site. */
export interface SelectedContext {
  app: string;
  sub?: string;
}

/** The active notes of one application. */
export interface ContextGroup {
  appName: string;
  Icon: AppIdentity['Icon'];
  color: AppIdentity['color'];
  resolvedIcon: AppIdentity['resolvedIcon'];
  totalNotes: number;
  /** Sub-name to its notes, in the order the notes came. */
  subContexts: Map<string, NoteRecord[]>;
}

export const DAY_MS = 86_400_000;

/** Midnight UTC of a date text, or null when the text is not a whole date. */
function utcMidnight(date: string): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match) return null;
  const time = Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(time) ? null : time;
}

/** Whether a note created at `createdAt` passes the date filter at `now`. */
export function passesDateFilter(
  createdAt: number | undefined,
  filter: DateFilter,
  range: CustomDateRange,
  now: number,
): boolean {
  const created = createdAt ?? 0;
  switch (filter) {
    case 'day':
      return created >= now - DAY_MS;
    case 'week':
      return created >= now - 7 * DAY_MS;
    case 'month':
      return created >= now - 30 * DAY_MS;
    case 'custom': {
      const start = utcMidnight(range.start);
      const end = utcMidnight(range.end);
      if (start !== null && created < start) return false;
      if (end !== null && created > end + DAY_MS - 1) return false;
      return true;
    }
    default:
      return true;
  }
}

interface Indexed {
  note: NoteRecord;
  identity: AppIdentity;
  /** Title, content, application name and sub-name, lower-cased, for the search. */
  haystack: string[];
}

export interface NoteLists {
  activeNotes: NoteRecord[];
  archivedNotes: NoteRecord[];
  pinnedNotes: NoteRecord[];
  unpinnedNotes: NoteRecord[];
  groupedContexts: ContextGroup[];
}

function indexNotes(notes: readonly NoteRecord[], identifyApp: IdentifyApp): Indexed[] {
  return notes.map((note) => {
    const identity = identifyApp(note.contextBinding);
    return {
      note,
      identity,
      haystack: [
        (note.title ?? '').toLowerCase(),
        (note.content ?? '').toLowerCase(),
        identity.app.toLowerCase(),
        identity.sub.toLowerCase(),
      ],
    };
  });
}

function groupByApp(active: readonly Indexed[]): ContextGroup[] {
  const groups = new Map<string, ContextGroup>();
  for (const { note, identity } of active) {
    let group = groups.get(identity.app);
    if (!group) {
      group = {
        appName: identity.app,
        Icon: identity.Icon,
        color: identity.color,
        resolvedIcon: identity.resolvedIcon,
        totalNotes: 0,
        subContexts: new Map(),
      };
      groups.set(identity.app, group);
    }
    group.totalNotes++;
    const list = group.subContexts.get(identity.sub);
    if (list) list.push(note);
    else group.subContexts.set(identity.sub, [note]);
  }
  // Array sort is stable: equal counts keep the order of their first notes.
  return [...groups.values()].sort((a, b) => b.totalNotes - a.totalNotes);
}

function deriveLists(
  indexed: readonly Indexed[],
  search: string,
  filter: DateFilter,
  range: CustomDateRange,
  now: number,
): NoteLists {
  const needle = search.toLowerCase();
  const active: Indexed[] = [];
  const archivedNotes: NoteRecord[] = [];
  for (const entry of indexed) {
    if (!passesDateFilter(entry.note.createdAt, filter, range, now)) continue;
    if (needle && !entry.haystack.some((text) => text.includes(needle))) continue;
    if (entry.note.archived) archivedNotes.push(entry.note);
    else active.push(entry);
  }
  const activeNotes = active.map((entry) => entry.note);
  return {
    activeNotes,
    archivedNotes,
    pinnedNotes: activeNotes.filter((note) => note.pinned),
    unpinnedNotes: activeNotes.filter((note) => !note.pinned),
    groupedContexts: groupByApp(active),
  };
}

/** The note lists for given notes and filters, as the dashboard derives them. */
export function deriveNoteLists(
  notes: readonly NoteRecord[],
  search: string,
  filter: DateFilter,
  range: CustomDateRange,
  now: number = Date.now(),
  identifyApp: IdentifyApp = identifyBinding,
): NoteLists {
  return deriveLists(indexNotes(notes, identifyApp), search, filter, range, now);
}

/**
 * What the dashboard shows and how: the view, the filters, the panels, and the note lists they
 * give. It lives as long as the page, so all of it survives closing and reopening the dashboard.
 */
export function useDashboardState(notes: readonly NoteRecord[], identifyApp: IdentifyApp = identifyBinding) {
  const [search, setSearch] = useState('');
  const [showSettings, setShowSettings] = useState(false);
  const [showProfile, setShowProfile] = useState(false);
  const [activeSettingsTab, setActiveSettingsTab] = useState('appearance');
  const [activeTab, setActiveTab] = useState<string>('notes');
  const [notesSubTab, setNotesSubTab] = useState('all');
  const [dateFilter, setDateFilter] = useState<DateFilter>('all');
  const [showCustomDate, setShowCustomDate] = useState(false);
  const [customDateRange, setCustomDateRange] = useState<CustomDateRange>({ start: '', end: '' });
  const [selectedContext, setSelectedContext] = useState<SelectedContext | null>(null);
  const [expandedApps, setExpandedApps] = useState<Set<string>>(() => new Set());
  const [layoutView, setLayoutView] = useState<LayoutView>('bento');

  useWindowEvent('pivra-change-tab', (view) => {
    if (view) setActiveTab(view);
  });
  useWindowEvent('pivra-open-voice-settings', () => {
    setShowSettings(true);
    setActiveSettingsTab('voice');
  });

  // Identifying a note's application is the costly part: done once per note list, not per keystroke.
  const indexed = useMemo(() => indexNotes(notes, identifyApp), [notes, identifyApp]);
  const lists = useMemo(
    () => deriveLists(indexed, search, dateFilter, customDateRange, Date.now()),
    [indexed, search, dateFilter, customDateRange],
  );

  return {
    search,
    setSearch,
    showSettings,
    setShowSettings,
    showProfile,
    setShowProfile,
    activeSettingsTab,
    setActiveSettingsTab,
    activeTab,
    setActiveTab,
    notesSubTab,
    setNotesSubTab,
    dateFilter,
    setDateFilter,
    showCustomDate,
    setShowCustomDate,
    customDateRange,
    setCustomDateRange,
    selectedContext,
    setSelectedContext,
    expandedApps,
    setExpandedApps,
    layoutView,
    setLayoutView,
    ...lists,
    filteredNotes: lists.activeNotes,
  };
}

export type DashboardState = ReturnType<typeof useDashboardState>;
