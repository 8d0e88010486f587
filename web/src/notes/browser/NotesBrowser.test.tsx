import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { useCallback, useState } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import corpus from '../../../tests/fixtures/xss-payloads.json';
import { Dashboard } from '../../dashboard/Dashboard';
import { AppProviders } from '../../foundation/providers/AppProviders';
import type { NotePatch, NoteRecord } from '../../foundation/types';
import { createFakeAuthBackend } from '../../testing/fakeAuthBackend';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { deferred } from '../../testing/deferred';
import { testNote } from '../../testing/notes';
import { escapesLeft, escapeTextsShown, NOTE_ESCAPES_HTML } from '../../testing/noteEscapes';
import { stubTextLayout } from '../../testing/textLayout';
import { NoteTitleEditor } from '../floating/NoteTitleEditor';
import { applyPatch } from '../limits';
import type { NoteConnection } from '../topics/connections';
import { PAGE_READERS } from './attachments';
import { AttachmentsPanel } from './AttachmentsPanel';

vi.mock('../../foundation/sync/cloudSync', () => ({
  pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })),
  subscribeSyncDoc: vi.fn(() => () => {}),
}));

const ADA = { uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };

vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5_000 });

let host: FakeHost;
let current: NoteRecord[];
let closed: number;
let opened: string[];
let deleted: string[];

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
  stubTextLayout();
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  // jsdom lays nothing out; the grids show the cards that fit these measures.
  vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(900);
  vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(1000);
  closed = 0;
  opened = [];
  deleted = [];
  host = installFakeHost();
});
afterEach(() => {
  host.uninstall();
  localStorage.clear();
});

function Harness({ initial, connections = [] }: { initial: NoteRecord[]; connections?: NoteConnection[] }) {
  const [notes, setNotes] = useState(initial);
  current = notes;
  const [editing, setEditing] = useState<string | null>(null);
  const update = useCallback((id: string, patch: NotePatch) => {
    setNotes((list) => {
      const outcome = applyPatch(list, id, patch, Date.now());
      return outcome.kind === 'updated' ? outcome.list : list;
    });
  }, []);
  return (
    <Dashboard
      isOpen
      onClose={() => closed++}
      notes={notes}
      rawNotes={notes}
      onUpdateNote={update}
      onDeleteNote={(id) => deleted.push(id)}
      editingNoteId={editing}
      setEditingNoteId={setEditing}
      noteConnections={connections}
      onOpenInDashboard={(id) => {
        opened.push(id);
        setEditing(id);
      }}
    />
  );
}

async function mount(notes: NoteRecord[], connections?: NoteConnection[]) {
  const result = render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Harness initial={notes} connections={connections} />
    </AppProviders>,
  );
  await screen.findByTestId('notes-browser');
  return result;
}

const cards = () => screen.queryAllByTestId('note-card');
const cardIds = (within_: HTMLElement = document.body) =>
  within(within_).queryAllByTestId('note-card').map((card) => card.getAttribute('data-note-id'));
const card = (id: string) => document.querySelector(`[data-note-id="${id}"]`) as HTMLElement;
const tab = (name: RegExp) => screen.getByRole('tab', { name });

describe('notes tab', () => {
  it('pinned first, archived only under Archive (pinned or not), with the counts of each sub-tab', async () => {
    await mount([
      testNote('p', { title: 'Pinned', pinned: true }),
      testNote('u', { title: 'Plain' }),
      testNote('pa', { title: 'Pinned and archived', pinned: true, archived: true }),
    ]);
    expect(screen.getByText('Pinned Notes')).toBeTruthy();
    expect(cardIds(screen.getByTestId('pinned-grid'))).toEqual(['p']);
    expect(cardIds(screen.getByTestId('notes-grid'))).toEqual(['u']);
    expect(screen.getByText('2 active notes')).toBeTruthy();
    expect(tab(/Archive/).textContent).toBe('Archive 1');

    fireEvent.click(tab(/Archive/));
    expect(cardIds()).toEqual(['pa']);
    expect(screen.getByText('1 archived notes')).toBeTruthy();

    fireEvent.click(tab(/Contexts/));
    expect(screen.getByText('Select a context from the sidebar.')).toBeTruthy();
    fireEvent.click(within(screen.getByRole('complementary', { name: 'Your Contexts' })).getByRole('button', { name: /Global/ }));
    expect(screen.getByText('2 notes in this context')).toBeTruthy();
    expect(cardIds()).toEqual(['p', 'u']);
  });

  it('with 10,000 notes only the cards near the view are in the page', async () => {
    const many = Array.from({ length: 10_000 }, (_, i) => testNote(`n${i}`, { title: `Note ${i}` }));
    await mount(many);
    const mounted = cards().length;
    expect(mounted).toBeGreaterThan(0);
    expect(mounted).toBeLessThan(60);
    expect(screen.getByText('10000 active notes')).toBeTruthy();
  });

  it('a card runs none of the hostile HTML it holds, nor does the editor over it', async () => {
    const ran = vi.fn();
    vi.stubGlobal('alert', ran);
    const hostile = `${NOTE_ESCAPES_HTML}<p><b>bold</b>${corpus.payloads.join('')}</p>`;
    await mount([testNote('x', { title: hostile, content: hostile })]);
    // Nothing of the card's title or content leaves the card, and the words stay.
    expect(escapesLeft(card('x'))).toEqual([]);
    expect(escapeTextsShown(card('x').querySelector('.note-card-content')!)).toBe(5);
    fireEvent.click(card('x'));
    await screen.findByTestId('note-editor-modal');
    for (const root of [card('x'), screen.getByTestId('note-editor-modal')]) {
      expect(root.querySelectorAll('script, iframe, object, embed, style, form, foreignObject')).toHaveLength(0);
      for (const element of Array.from(root.querySelectorAll('*'))) {
        for (const attribute of Array.from(element.attributes)) expect(attribute.name).not.toMatch(/^on/i);
      }
    }
    expect(card('x').querySelector('b')?.textContent).toBe('bold');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(ran).not.toHaveBeenCalled();
  });

  it('deletes a note only once the user confirms', async () => {
    await mount([testNote('d', { title: 'Doomed' })]);
    fireEvent.mouseEnter(card('d'));
    fireEvent.click(within(card('d')).getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete Note' });
    expect(dialog.textContent).toContain('Are you sure you want to delete this note? This action cannot be undone.');
    expect(deleted).toEqual([]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(deleted).toEqual(['d']);
  });

  it('card actions change their flags: dock, ghost, pin, archive', async () => {
    await mount([testNote('a', { title: 'A' })]);
    fireEvent.mouseEnter(card('a'));
    for (const label of ['Dock Note', 'Toggle Ghost Mode', 'Pin']) fireEvent.click(within(card('a')).getByRole('button', { name: label }));
    expect(current[0]).toMatchObject({ docked: true, ghostMode: true, pinned: true });
    fireEvent.mouseEnter(card('a'));
    fireEvent.click(within(card('a')).getByRole('button', { name: 'Archive' }));
    expect(current[0].archived).toBe(true);
    // Opening the card is not an effect of its actions.
    expect(screen.queryByTestId('note-editor-modal')).toBeNull();
  });
});

describe('note editor', () => {
  it('"Open" un-docks, expands and un-hides the note, and closes the dashboard', async () => {
    await mount([testNote('m', { title: 'Docked', docked: true, minimized: true, isHidden: true })]);
    fireEvent.click(card('m'));
    fireEvent.click(await screen.findByRole('button', { name: /Open/ }));
    expect(current[0]).toMatchObject({ docked: false, minimized: false, isHidden: false, archived: false });
    expect(closed).toBe(1);
    await waitFor(() => expect(screen.queryByTestId('note-editor-modal')).toBeNull());
  });

  it('"R&D <draft>" typed in the title field stays that text in the field, the card and the floating title', async () => {
    await mount([testNote('t', { title: '<p>Tom &amp; Jerry</p>' })]);
    fireEvent.click(card('t'));
    const field = (await screen.findByRole('textbox', { name: 'Note Title' })) as HTMLInputElement;
    expect(field.value).toBe('Tom & Jerry');
    fireEvent.change(field, { target: { value: 'R&D <draft>' } });
    expect(current[0].title).toBe('R&amp;D &lt;draft&gt;');
    expect(field.value).toBe('R&D <draft>');
    expect(card('t').querySelector('.note-card-title')?.textContent).toBe('R&D <draft>');

    render(<NoteTitleEditor title={current[0].title} onChange={() => {}} />);
    await waitFor(() => expect(screen.getByRole('textbox', { name: 'Note title' }).textContent).toBe('R&D <draft>'));
  });

  it('related notes: the card badge opens them through the dashboard, the editor switches to them', async () => {
    const notes = [
      testNote('a', { title: 'Alpha' }),
      testNote('b', { title: 'Beta', color: 'bg-rose-100' }),
      testNote('c', { title: '', content: '<p>Gamma text that names the note</p>' }),
    ];
    await mount(notes, [{ noteId: 'a', relatedNoteIds: ['b', 'gone', 'c'], topicName: 'Greek' }]);
    const badge = within(card('a')).getByRole('button', { name: '2 connected notes' });
    expect(badge.getAttribute('title')).toBe('Beta\nUntitled Note');
    fireEvent.click(badge);
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Connected Notes' })).getByRole('button', { name: 'Beta' }));
    expect(opened).toEqual(['b']);
    expect(screen.queryByRole('dialog', { name: 'Connected Notes' })).toBeNull();

    act(() => fireEvent.click(screen.getByRole('button', { name: 'Close Editor' })));
    fireEvent.click(card('a'));
    await screen.findByText('Related Notes');
    fireEvent.click(screen.getByRole('button', { name: 'Gamma text that names the note' }));
    await waitFor(() => expect((screen.getByRole('textbox', { name: 'Note Title' }) as HTMLInputElement).value).toBe(''));
    expect(screen.queryByText('Related Notes')).toBeNull();
  });
});

describe('attachments panel', () => {
  function mountPanel(onAdd = vi.fn(), onRemove = vi.fn()) {
    const attachments = [{ id: 'f1', name: 'plan.ts', type: 'text/plain', size: 1536, data: 'x', isBinary: false }];
    render(
      <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
        <AttachmentsPanel attachments={attachments} onAdd={onAdd} onRemove={onRemove} />
      </AppProviders>,
    );
    return { onAdd, onRemove };
  }

  it('a dropped text becomes a snippet; removal asks first', async () => {
    const { onAdd, onRemove } = mountPanel();
    const panel = await screen.findByTestId('attachments-panel');
    expect(within(panel).getByText('Attachments (1)')).toBeTruthy();
    expect(within(panel).getByText('1.5 KB')).toBeTruthy();
    fireEvent.drop(panel, { dataTransfer: { items: [], files: [], getData: () => 'a note from the web page' } });
    await waitFor(() => expect(onAdd).toHaveBeenCalledTimes(1));
    expect(onAdd.mock.calls[0][0][0]).toMatchObject({ name: 'Snippet - a note from the web page.txt', isBinary: false });

    fireEvent.click(within(panel).getByRole('button', { name: 'Remove Attachment' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete Attachment' });
    expect(dialog.textContent).toContain('Are you sure you want to remove "plan.ts" from this note?');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove' }));
    expect(onRemove).toHaveBeenCalledWith('f1');
  });

  // A large picture can take seconds to reduce: whatever the user adds or removes meanwhile is still
  // there when it lands, and it lands in the note as it is then.
  it.each([
    {
      name: 'a second batch that lands first',
      initial: [],
      meanwhile: async () => {
        fireEvent.change(screen.getByTestId('attachment-picker'), { target: { files: [new File(['hello'], 'small.txt', { type: 'text/plain' })] } });
        await waitFor(() => expect(current[0].attachments?.map((a) => a.name)).toEqual(['small.txt']));
      },
      names: ['small.txt', 'big.pdf'],
    },
    {
      name: 'a removal',
      initial: [{ id: 'old', name: 'old.ts', type: 'text/plain', size: 3, data: 'old', isBinary: false }],
      meanwhile: async () => {
        fireEvent.click(within(screen.getByTestId('attachments-panel')).getByRole('button', { name: 'Remove Attachment' }));
        fireEvent.click(within(await screen.findByRole('dialog', { name: 'Delete Attachment' })).getByRole('button', { name: 'Remove' }));
        await waitFor(() => expect(current[0].attachments).toEqual([]));
      },
      names: ['big.pdf'],
    },
  ])('a batch still being read keeps $name made meanwhile', async ({ initial, meanwhile, names }) => {
    const slow = deferred<string>();
    vi.spyOn(PAGE_READERS, 'readDataUrl').mockImplementation((file) =>
      file.name === 'big.pdf' ? slow.promise : PAGE_READERS.readText(file),
    );
    await mount([testNote('n', { title: 'Files', attachments: initial })]);
    fireEvent.click(card('n'));
    const picker = await screen.findByTestId('attachment-picker');
    fireEvent.change(picker, { target: { files: [new File(['%PDF'], 'big.pdf', { type: 'application/pdf' })] } });
    await meanwhile();
    slow.resolve('data:application/pdf;base64,JVBERg==');
    await waitFor(() => expect(current[0].attachments?.map((a) => a.name)).toEqual(names));
  });

  it('files over the cap are named in a notice that leaves after 7 s', async () => {
    const { onAdd } = mountPanel();
    const big = new File(['x'], 'huge.pdf', { type: 'application/pdf' });
    Object.defineProperty(big, 'size', { value: 600 * 1024 });
    fireEvent.change(await screen.findByTestId('attachment-picker'), { target: { files: [big] } });
    const notice = await screen.findByRole('alert');
    expect(notice.textContent).toBe('Skipped 1 file(s) exceeding the 500KB cloud-sync safety cap: huge.pdf');
    expect(onAdd).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull(), { timeout: 9_000 });
  });
});
