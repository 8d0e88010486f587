import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  readUserJson,
  removeStaleNotificationKeys,
  sendWindowEvent,
  userEntries,
  userKey,
  useWindowEvent,
  writeUserValue,
} from './storage';

afterEach(() => localStorage.clear());

describe('per-user keys', () => {
  it('are the base name, "_" and the user id', () => {
    expect(userKey('dashboardShortcut', 'abc')).toBe('dashboardShortcut_abc');
    expect(userKey('pivra-spaces', 'anonymous')).toBe('pivra-spaces_anonymous');
  });

  it("an account's entries are exactly the keys ending in its id, known or not", () => {
    const stored = {
      fontSize_u1: 'text-lg',
      'pivra-spaces_u1': '[]',
      'someFutureStore_u1': 'kept',
      fontSize_u10: 'text-sm',
      fontSize_anonymous: 'text-xl',
      'pivra-software-first-boot-recorded': 'true',
      'u1_prefix': 'no',
    };
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(userEntries('u1')).toEqual({
      fontSize_u1: 'text-lg',
      'pivra-spaces_u1': '[]',
      someFutureStore_u1: 'kept',
    });
  });

  it.each([
    [null, undefined],
    ['', undefined],
    ['{not json', undefined],
    ['{"width":1}', { width: 1 }],
  ])('readUserJson of %j → %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem('defaultNoteSize_u1', stored);
    expect(readUserJson('defaultNoteSize', 'u1')).toEqual(expected);
  });

  it('a refused write is logged, not thrown', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => writeUserValue('fontSize', 'u1', 'text-lg')).not.toThrow();
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

it('removes the stale notification keys and nothing else', () => {
  for (const key of ['pivra-notifications_u1', 'pivra_metrics_x', 'pivra_notifications', 'pivra_notifications_keep', 'pivra-spaces_u1']) {
    localStorage.setItem(key, '1');
  }
  removeStaleNotificationKeys();
  expect(Object.keys(localStorage).sort()).toEqual(['pivra-spaces_u1', 'pivra_notifications_keep']);
});

describe('window events', () => {
  function Listener({ onDetail }: { onDetail: (detail: unknown) => void }) {
    useWindowEvent('pivra-change-tab', onDetail);
    return null;
  }

  it('reach the latest handler while mounted and nobody after unmount', () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Listener onDetail={first} />);
    act(() => sendWindowEvent('pivra-change-tab', 'topics'));
    view.rerender(<Listener onDetail={second} />);
    act(() => sendWindowEvent('pivra-change-tab', 'zelvo'));
    view.unmount();
    sendWindowEvent('pivra-change-tab', 'notes');
    expect(first.mock.calls).toEqual([['topics']]);
    expect(second.mock.calls).toEqual([['zelvo']]);
  });
});
