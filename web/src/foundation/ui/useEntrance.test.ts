import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEntrance } from './useEntrance';

const FROM = { opacity: 0, scale: 0.95 };

function pageIs(state: DocumentVisibilityState) {
  vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(state);
}

describe('useEntrance', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['visible', FROM],
    ['hidden', false],
  ] as const)('on a %s page starts from %j', (state, expected) => {
    pageIs(state);
    expect(renderHook(() => useEntrance(FROM)).result.current).toEqual(expected);
  });

  it('keeps what it decided at mount when the window shows or hides later', () => {
    pageIs('hidden');
    const { result, rerender } = renderHook(() => useEntrance(FROM));
    pageIs('visible');
    rerender();
    expect(result.current).toBe(false);

    pageIs('visible');
    const shown = renderHook(() => useEntrance(FROM));
    pageIs('hidden');
    shown.rerender();
    expect(shown.result.current).toEqual(FROM);
  });
});
