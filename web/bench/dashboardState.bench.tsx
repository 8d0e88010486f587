import { act, renderHook } from '@testing-library/react';
import { afterAll, bench, describe } from 'vitest';
import type { NoteRecord } from '../src/foundation/types';
import { useDashboardState } from '../src/dashboard/useDashboardState';
import { testNote } from '../src/testing/notes';

// One search keystroke in the dashboard over 10,000 notes: the lists are derived again from the
// new text. Goal: median at most 8 ms.

const APPS = ['chrome.exe', 'code.exe', 'slack.exe', 'Inbox - Mail', 'github.com', 'notion.so', 'figma.exe'];
const WORDS = ['meeting', 'invoice', 'draft', 'release', 'bug', 'design', 'groceries', 'travel', 'standup', 'ideas'];

function makeNotes(count: number): NoteRecord[] {
  const now = Date.now();
  return Array.from({ length: count }, (_, i) =>
    testNote(`note-${i}`, {
      title: `<p>${WORDS[i % WORDS.length]} ${i}</p>`,
      content: `<p>${WORDS[(i * 7) % WORDS.length]} notes about item ${i}, ${'lorem ipsum dolor sit amet '.repeat(8)}</p>`,
      zIndex: i,
      contextBinding: i % 5 === 0 ? { type: 'none', identifier: '' } : { type: 'process', identifier: APPS[i % APPS.length] },
      pinned: i % 11 === 0,
      archived: i % 13 === 0,
      createdAt: now - i * 60_000,
      updatedAt: now,
    }),
  );
}

const notes = makeNotes(10_000);
const { result } = renderHook(() => useDashboardState(notes));
const TEXTS = ['m', 'me', 'mee', 'meet', 'meeti'];
const durations: number[] = [];
let step = 0;

describe('useDashboardState over 10,000 notes', () => {
  bench('one search keystroke', () => {
    const text = TEXTS[step++ % TEXTS.length];
    const started = performance.now();
    act(() => result.current.setSearch(text));
    durations.push(performance.now() - started);
  });
});

afterAll(() => {
  const sorted = [...durations].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)] ?? NaN;
  const verdict = median <= 8 ? 'within' : 'OVER';
  console.log(`[bench] dashboard search keystroke over 10,000 notes: median ${median.toFixed(2)} ms (goal <= 8 ms, ${verdict})`);
});
