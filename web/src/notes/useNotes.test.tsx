import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from '../foundation/confirm/ConfirmProvider';
import { SpaceProvider } from '../foundation/spaces/SpaceProvider';
import { UserScopeProvider } from '../foundation/userScope';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { UnsavedNotesNotice } from './UnsavedNotesNotice';
import { TYPING_REDRAW_MAX_WAIT_MS, TYPING_REDRAW_PAUSE_MS, useNotes, type UseNotesResult } from './useNotes';

let host: FakeHost;
let store: UseNotesResult;

function Probe() {
  store = useNotes(null);
  return <UnsavedNotesNotice unsaved={store.unsaved} onRetry={store.retrySave} />;
}

function page(uid: string) {
  return (
    <UserScopeProvider uid={uid}>
      <ConfirmProvider>
        <SpaceProvider>
          <Probe />
        </SpaceProvider>
      </ConfirmProvider>
    </UserScopeProvider>
  );
}

beforeEach(() => {
  host = installFakeHost();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  host.uninstall();
  localStorage.clear();
});

it('puts a new note in the active space and saves it to the user\'s file', async () => {
  localStorage.setItem('pivra-active-space_u1', 'work');
  render(page('u1'));
  await waitFor(() => expect(store.isLoaded).toBe(true));
  let id = '';
  act(() => void (id = store.addNote('bg-rose-100', { width: 300, height: 200 }, { content: '<p>hi</p>' })));
  expect(store.rawNotes[0]).toMatchObject({ id, color: 'bg-rose-100', width: 300, spaceId: 'work', content: '<p>hi</p>' });
  expect(store.visibleNotes.map((n) => n.id)).toEqual([id]);
  await waitFor(() => expect(JSON.parse(host.files.get('notes_u1.json') ?? '[]')).toHaveLength(1));
});

it('clears every note only after the confirmation, and remembers them as deleted', async () => {
  render(page('u1'));
  await waitFor(() => expect(store.isLoaded).toBe(true));
  act(() => void store.addNote('bg-white'));
  act(() => store.clearAll());
  expect(screen.getByText('Are you sure you want to delete ALL notes?')).toBeTruthy();
  expect(store.rawNotes).toHaveLength(1);
  const id = store.rawNotes[0].id;
  fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
  expect(store.rawNotes).toEqual([]);
  expect(JSON.parse(localStorage.getItem('deletedNoteIds_u1') ?? '[]')).toEqual([id]);
});

it('a save pending at a change of user lands in the old user\'s file, never the new one\'s', async () => {
  const view = render(page('u1'));
  await waitFor(() => expect(store.isLoaded).toBe(true));
  act(() => void store.addNote('bg-white', undefined, { content: 'written by u1' }));
  view.rerender(page('u2'));
  await waitFor(() => expect(host.files.get('notes_u1.json')).toContain('written by u1'));
  await waitFor(() => expect(store.isLoaded).toBe(true));
  expect(store.rawNotes).toEqual([]);
  expect(host.files.get('notes_u2.json') ?? '').not.toContain('written by u1');
});

it('a data folder that refuses writes shows a lasting notice with the reason; "Try Again" saves once it can', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const write = host.host.fs.writeTextFile;
  let refusal: string | null = 'Permission denied (os error 13)';
  host.host.fs.writeTextFile = async (path, text, options) => {
    if (refusal) throw refusal;
    return write(path, text, options);
  };
  render(page('u1'));
  await waitFor(() => expect(store.isLoaded).toBe(true));
  act(() => void store.addNote('bg-white', undefined, { content: '<p>keep me</p>' }));
  const notice = await screen.findByRole('alert');
  expect(notice.textContent).toContain('Notes Not Saved');
  expect(notice.textContent).toContain(
    'Pivra could not save your notes: Permission denied (os error 13). They are kept while Pivra runs, and saving is tried again.',
  );
  expect(notice.classList.contains('interaction-zone')).toBe(true);
  refusal = null;
  fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
  await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  expect(host.files.get('notes_u1.json')).toContain('keep me');
});

describe('typing', () => {
  let renders = 0;
  function Counting() {
    renders++;
    store = useNotes(null);
    return null;
  }

  async function mountWithNote() {
    render(
      <UserScopeProvider uid="u1">
        <ConfirmProvider>
          <SpaceProvider>
            <Counting />
          </SpaceProvider>
        </ConfirmProvider>
      </UserScopeProvider>,
    );
    await waitFor(() => expect(store.isLoaded).toBe(true));
    let id = '';
    act(() => void (id = store.addNote('bg-white', undefined, { content: '<p>start</p>' })));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    return id;
  }

  afterEach(() => {
    vi.useRealTimers();
    renders = 0;
  });

  it(`draws the views once typing pauses for ${TYPING_REDRAW_PAUSE_MS} ms`, async () => {
    const id = await mountWithNote();
    const before = renders;
    const { updateNote } = store;
    act(() => updateNote(id, { content: '<p>start a</p>' }));
    act(() => void vi.advanceTimersByTime(100));
    act(() => updateNote(id, { title: '<p>Title</p>' }));
    act(() => void vi.advanceTimersByTime(TYPING_REDRAW_PAUSE_MS - 1));
    expect(renders).toBe(before);
    expect(store.rawNotes[0].content).toBe('<p>start</p>');

    act(() => void vi.advanceTimersByTime(1));
    expect(renders).toBe(before + 1);
    expect(store.rawNotes[0]).toMatchObject({ content: '<p>start a</p>', title: '<p>Title</p>' });
  });

  it(`draws them at least every ${TYPING_REDRAW_MAX_WAIT_MS} ms while the typing goes on`, async () => {
    const id = await mountWithNote();
    const before = renders;
    const { updateNote } = store;
    for (let key = 1; key <= 25; key++) {
      act(() => updateNote(id, { content: `<p>${'a'.repeat(key)}</p>` }));
      act(() => void vi.advanceTimersByTime(100));
    }
    // 2.5 s of typing, a key every 100 ms.
    expect(renders - before).toBe(2);
    expect(store.rawNotes[0].content).toBe(`<p>${'a'.repeat(20)}</p>`);
  });

  it.each([
    { change: 'a move', patch: { x: 40 } },
    { change: 'a colour', patch: { color: 'bg-rose-100' } },
    { change: 'a text with another field', patch: { content: '<p>other</p>', minimized: true } },
  ])('draws $change at once, with the text typed before it', async ({ patch }) => {
    const id = await mountWithNote();
    const { updateNote } = store;
    act(() => updateNote(id, { content: '<p>typed</p>' }));
    act(() => updateNote(id, patch));
    expect(store.rawNotes[0]).toMatchObject({ content: 'content' in patch ? patch.content : '<p>typed</p>', ...patch });
  });

  it('saves what was typed before the views hear of it', async () => {
    const id = await mountWithNote();
    const { updateNote } = store;
    for (let key = 1; key <= 10; key++) {
      act(() => updateNote(id, { content: `<p>typed ${key}</p>` }));
      act(() => void vi.advanceTimersByTime(200));
    }
    // The views were drawn at 1 s; the store saves 500 ms after the last change.
    act(() => void vi.advanceTimersByTime(500));
    vi.useRealTimers();
    await waitFor(() => expect(host.files.get('notes_u1.json')).toContain('typed 10'));
  });
});
