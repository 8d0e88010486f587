import { renderHook } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { useNoteActions } from './noteActions';

let host: FakeHost | undefined;
afterEach(() => host?.uninstall());

function actions() {
  const addNote = vi.fn((_color: string, _size?: object, _extra?: object) => 'new-id');
  const { result } = renderHook(() => useNoteActions({ addNote }, 'bg-blue-100', { width: 500, height: 200 }));
  return { actions: result.current, addNote };
}

it('a new note is unbound with the default colour and size; inside the host the overlay comes forward in order', async () => {
  host = installFakeHost();
  const steps: string[] = [];
  const hostWindow = host.host.currentWindow();
  for (const step of ['show', 'unminimize', 'setAlwaysOnTop', 'setFocus'] as const) {
    vi.spyOn(hostWindow, step).mockImplementation(async () => void steps.push(step));
  }
  const { actions: made, addNote } = actions();
  expect(made.openNewNote()).toBe('new-id');
  expect(addNote).toHaveBeenCalledWith('bg-blue-100', { width: 500, height: 200 });
  await vi.waitFor(() => expect(steps).toEqual(['show', 'unminimize', 'setAlwaysOnTop', 'setFocus']));
});

it('a failed restore is logged and the note is still made', async () => {
  host = installFakeHost();
  vi.spyOn(host.host.currentWindow(), 'show').mockRejectedValue('no window');
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const { actions: made, addNote } = actions();
  made.openNewNote();
  expect(addNote).toHaveBeenCalledTimes(1);
  await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Failed to restore window on new note:', 'no window'));
});

it('a note with content skips the window', () => {
  const { actions: made, addNote } = actions();
  made.onCreateNote('<p>topic</p>');
  expect(addNote).toHaveBeenCalledWith('bg-blue-100', { width: 500, height: 200 }, { content: '<p>topic</p>' });
});
