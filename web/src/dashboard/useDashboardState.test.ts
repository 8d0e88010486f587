import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sendWindowEvent } from '../foundation/storage';
import { testNote } from '../testing/notes';
import type { IdentifyApp } from './appIdentity';
import { DAY_MS, deriveNoteLists, passesDateFilter, useDashboardState, type DateFilter } from './useDashboardState';

const note = testNote;

const NOW = Date.UTC(2026, 2, 15, 12, 0, 0);
const NO_RANGE = { start: '', end: '' };

describe('date filter', () => {
  it.each<[DateFilter, number, boolean]>([
    ['day', NOW - DAY_MS, true],
    ['day', NOW - DAY_MS - 1, false],
    ['week', NOW - 7 * DAY_MS, true],
    ['week', NOW - 7 * DAY_MS - 1, false],
    ['month', NOW - 30 * DAY_MS, true],
    ['month', NOW - 30 * DAY_MS - 1, false],
    ['all', 0, true],
  ])('%s keeps a note created at %i: %s', (filter, createdAt, kept) => {
    expect(passesDateFilter(createdAt, filter, NO_RANGE, NOW)).toBe(kept);
  });

  it('a note without a creation time counts as created at 0', () => {
    expect(passesDateFilter(undefined, 'day', NO_RANGE, NOW)).toBe(false);
    expect(passesDateFilter(undefined, 'all', NO_RANGE, NOW)).toBe(true);
  });

  it('reads the custom dates as midnight UTC, whatever the time zone of the page', () => {
    // Far from UTC: local midnight of the 1st is the 28th of February in UTC.
    vi.stubEnv('TZ', 'Pacific/Kiritimati');
    const range = { start: '2026-03-01', end: '2026-03-10' };
    const start = Date.UTC(2026, 2, 1);
    const endOfEnd = Date.UTC(2026, 2, 10, 23, 59, 59, 999);
    expect(passesDateFilter(start, 'custom', range, NOW)).toBe(true);
    expect(passesDateFilter(start - 1, 'custom', range, NOW)).toBe(false);
    expect(passesDateFilter(endOfEnd, 'custom', range, NOW)).toBe(true);
    expect(passesDateFilter(endOfEnd + 1, 'custom', range, NOW)).toBe(false);
    // Either bound alone.
    expect(passesDateFilter(0, 'custom', { start: '', end: '2026-03-10' }, NOW)).toBe(true);
    expect(passesDateFilter(NOW * 2, 'custom', { start: '2026-03-01', end: '' }, NOW)).toBe(true);
  });
  afterEach(() => vi.unstubAllEnvs());
});

describe('lists', () => {
  const identify: IdentifyApp = (binding) =>
    binding.type === 'process' && binding.identifier === 'code.exe'
      ? { app: 'VS Code', sub: 'main.ts' }
      : { app: binding.identifier || 'Global', sub: binding.identifier };

  it('a search matching only the application name still finds the note', () => {
    const notes = [
      note('a', { title: 'Shopping', contextBinding: { type: 'process', identifier: 'code.exe' } }),
      note('b', { title: 'Other', content: '<p>nothing</p>' }),
    ];
    expect(deriveNoteLists(notes, 'VS CO', 'all', NO_RANGE, NOW, identify).activeNotes.map((n) => n.id)).toEqual(['a']);
    // The stored HTML counts too, tags included.
    expect(deriveNoteLists(notes, '<p>', 'all', NO_RANGE, NOW, identify).activeNotes.map((n) => n.id)).toEqual(['b']);
  });

  it('splits archived from active and pinned from unpinned, keeping the order', () => {
    const notes = [
      note('1', { pinned: true }),
      note('2', { archived: true, pinned: true }),
      note('3'),
      note('4', { pinned: true }),
      note('5', { archived: true }),
    ];
    const lists = deriveNoteLists(notes, '', 'all', NO_RANGE, NOW, identify);
    expect(lists.activeNotes.map((n) => n.id)).toEqual(['1', '3', '4']);
    expect(lists.archivedNotes.map((n) => n.id)).toEqual(['2', '5']);
    expect(lists.pinnedNotes.map((n) => n.id)).toEqual(['1', '4']);
    expect(lists.unpinnedNotes.map((n) => n.id)).toEqual(['3']);
  });

  it('groups the active notes by application, largest first, equal counts in order of their first notes', () => {
    const bound = (identifier: string) => ({ contextBinding: { type: 'window' as const, identifier } });
    const notes = [
      note('1', bound('Mail')),
      note('2', bound('Chat')),
      note('3', bound('Docs')),
      note('4', bound('Docs')),
      note('5', bound('Chat')),
      note('6', { ...bound('Docs'), archived: true }),
    ];
    const groups = deriveNoteLists(notes, '', 'all', NO_RANGE, NOW, identify).groupedContexts;
    expect(groups.map((g) => [g.appName, g.totalNotes])).toEqual([
      ['Chat', 2],
      ['Docs', 2],
      ['Mail', 1],
    ]);
    expect([...groups[1].subContexts.entries()].map(([sub, list]) => [sub, list.map((n) => n.id)])).toEqual([
      ['Docs', ['3', '4']],
    ]);
  });
});

describe('useDashboardState', () => {
  it('follows the view and voice-settings events, and ignores an empty view', () => {
    const { result } = renderHook(() => useDashboardState([]));
    expect(result.current.activeTab).toBe('notes');
    act(() => sendWindowEvent('pivra-change-tab', 'topics'));
    expect(result.current.activeTab).toBe('topics');
    act(() => sendWindowEvent('pivra-change-tab', '' as never));
    expect(result.current.activeTab).toBe('topics');
    act(() => sendWindowEvent('pivra-open-voice-settings'));
    expect(result.current.showSettings).toBe(true);
    expect(result.current.activeSettingsTab).toBe('voice');
  });

  it('identifies each note once per note list, not on every keystroke', () => {
    const identify = vi.fn<IdentifyApp>((binding) => ({ app: binding.identifier, sub: '' }));
    const notes = [note('1', { title: 'alpha' }), note('2', { title: 'beta' })];
    const { result } = renderHook(() => useDashboardState(notes, identify));
    act(() => result.current.setSearch('alp'));
    act(() => result.current.setSearch('alph'));
    expect(result.current.filteredNotes.map((n) => n.id)).toEqual(['1']);
    expect(identify).toHaveBeenCalledTimes(2);
  });
});
