import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeCommand, type FakeHost } from '../testing/fakeHost';
import { takeLookupWord, useWordLookup } from './wordLookup';

let host: FakeHost | undefined;
let order: string[];
function withHost(grab: FakeCommand) {
  host = installFakeHost({ grab_selected_text: (args) => (order.push('grab'), grab(args)) });
  for (const name of ['show', 'unminimize', 'setAlwaysOnTop', 'setFocus'] as const) {
    host.window[name] = async () => void order.push(name);
  }
}
beforeEach(() => {
  order = [];
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  host?.uninstall();
  host = undefined;
  vi.restoreAllMocks();
});

describe('the word of a look-up', () => {
  const a = (n: number) => 'a'.repeat(n);
  it.each([
    ['a selection of 49 characters is looked up', `  ${a(49)}\n`, a(49)],
    ['one of 50 opens the panel empty', a(50), ''],
    ['a blank selection opens it empty', '  \n ', ''],
    ['a selection that is no text opens it empty', null, ''],
  ])('%s', async (_name, selection, expected) => {
    withHost(() => selection);
    await expect(takeLookupWord()).resolves.toBe(expected);
  });

  it('takes the selection before the overlay comes forward and takes the focus', async () => {
    withHost(() => 'word');
    await takeLookupWord();
    expect(order).toEqual(['grab', 'show', 'unminimize', 'setAlwaysOnTop', 'setFocus']);
  });

  it('a given word is used without grabbing', async () => {
    withHost(() => 'selection');
    await expect(takeLookupWord(' given ')).resolves.toBe('given');
    expect(order).not.toContain('grab');
  });

  it('a failed grab or a failed restore still opens the panel, empty or with the word', async () => {
    withHost(() => {
      throw 'Command grab_selected_text is not available yet';
    });
    const { result } = renderHook(() => useWordLookup());
    await act(() => result.current.openWordLookup());
    expect(result.current).toMatchObject({ dictionaryOpen: true, dictionaryWord: '' });
    expect(console.error).toHaveBeenCalledWith('Failed to grab selected text:', expect.anything());

    host!.window.setFocus = async () => {
      throw new Error('no focus');
    };
    act(() => result.current.closeDictionary());
    expect(result.current).toMatchObject({ dictionaryOpen: false, dictionaryWord: '' });
    await act(() => result.current.openWordLookup('serendipity'));
    expect(result.current).toMatchObject({ dictionaryOpen: true, dictionaryWord: 'serendipity' });
    expect(console.error).toHaveBeenCalledWith('Failed to restore window on lookup:', expect.any(Error));
  });
});
