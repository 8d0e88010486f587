import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { useEffect, useState } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import corpus from '../../../tests/fixtures/xss-payloads.json';
import { useInteraction } from '../../foundation/interaction';
import { AppProviders } from '../../foundation/providers/AppProviders';
import type { NoteRecord } from '../../foundation/types';
import { createFakeAuthBackend } from '../../testing/fakeAuthBackend';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { testNote } from '../../testing/notes';
import { escapesLeft, escapeTextsShown, NOTE_ESCAPES_HTML } from '../../testing/noteEscapes';
import { stubTextLayout } from '../../testing/textLayout';
import { Note } from './Note';
import { deliverTranscript, type NoteDictation } from './noteDictation';

vi.mock('../../foundation/sync/cloudSync', () => ({
  pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })),
  subscribeSyncDoc: vi.fn(() => () => {}),
}));

const ADA = { uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };

let host: FakeHost;
let sent: Array<{ zones: Array<{ id: string; height: number; width: number }>; mode: string }>;
let updates: Array<Partial<NoteRecord>>;
let focused: string[];
let deleted: string[];
let current: NoteRecord;

vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5_000 });

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
  stubTextLayout();
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  sent = [];
  updates = [];
  focused = [];
  deleted = [];
  host = installFakeHost({
    update_interaction_zones: (args) => void sent.push(args as (typeof sent)[number]),
    get_open_windows: () => [],
  });
});
afterEach(() => {
  host.uninstall();
  localStorage.clear();
});

/** The note with a store of its own that takes every update, and optionally a view holding "dashboard". */
function Harness({ initial, voice, holdDashboard }: { initial: NoteRecord; voice?: NoteDictation; holdDashboard?: boolean }) {
  const [note, setNote] = useState(initial);
  const { claimInteractionMode } = useInteraction();
  useEffect(() => (holdDashboard ? claimInteractionMode('dashboard') : undefined), [holdDashboard, claimInteractionMode]);
  current = note;
  return (
    <Note
      note={note}
      onUpdate={(_id, change) => {
        const patch = typeof change === 'function' ? change(current) : change;
        if (!patch) return;
        updates.push(patch);
        setNote((n) => ({ ...n, ...patch }));
      }}
      onDelete={(id) => deleted.push(id)}
      onFocus={(id) => focused.push(id)}
      activeContext={null}
      onOpenInDashboard={() => {}}
      voice={voice}
    />
  );
}

async function mount(fields: Partial<NoteRecord> = {}, extra: { voice?: NoteDictation; holdDashboard?: boolean } = {}) {
  const view = render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Harness initial={testNote('n1', { x: 40, y: 50, ...fields })} {...extra} />
    </AppProviders>,
  );
  const element = await screen.findByTestId('floating-note');
  return { ...view, element };
}

const button = (name: string) => screen.getByRole('button', { name });
const lastZone = () => sent.at(-1)?.zones.find((zone) => zone.id === 'n1');

describe('Note', () => {
  it('header buttons act on the note alone, by their tooltips', async () => {
    await mount();
    for (const [label, patch] of [
      ['Pin Note', { pinned: true }],
      ['Unpin Note', { pinned: false }],
      ['Toggle Ghost Mode', { ghostMode: true }],
      ['Dock to side', { docked: true }],
      ['Restore', { docked: false }],
      ['Minimize', { minimized: true }],
      ['Expand', { minimized: false }],
      ['Archive', { archived: true }],
      ['Hide Note', { isHidden: true }],
    ] as const) {
      fireEvent.mouseDown(button(label));
      fireEvent.click(button(label));
      expect(updates.at(-1)).toEqual(patch);
    }
    expect(focused).toEqual([]);
    expect(button('Hide Note').getAttribute('title')).toBe('Hide Note');
  });

  it('deletes only after the confirmation', async () => {
    await mount();
    fireEvent.click(button('Delete'));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('Delete Note');
    expect(dialog.textContent).toContain('Are you sure you want to delete this note? This action cannot be undone.');
    expect(deleted).toEqual([]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(deleted).toEqual(['n1']);
  });

  it('a press on the body brings it to the front; one on the footer or the title does not', async () => {
    const { element } = await mount();
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Note colour' }));
    fireEvent.mouseDown(element.querySelector('[aria-label="Note title"]')!);
    expect(focused).toEqual([]);
    fireEvent.mouseDown(element.querySelector('.rich-note-editor .ProseMirror')!);
    expect(focused).toEqual(['n1']);
  });

  it('the footer: seven swatches with their names, the ring on the colour, the transparency as a percentage', async () => {
    await mount({ color: 'bg-rose-100' });
    fireEvent.click(button('Note colour'));
    const names = ['Pure White', 'amber', 'blue', 'emerald', 'rose', 'purple', 'slate'];
    for (const name of names) expect(button(name)).toBeTruthy();
    expect(button('rose').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(button('blue'));
    expect(updates.at(-1)).toEqual({ color: 'bg-blue-100' });
    // The popover stays open after a choice.
    expect(button('amber')).toBeTruthy();

    fireEvent.click(button('Transparency'));
    expect(screen.getByText('100%')).toBeTruthy();
    fireEvent.change(screen.getByRole('slider', { name: 'Transparency' }), { target: { value: '0.55' } });
    expect(screen.getByText('55%')).toBeTruthy();
  });

  it('registers its zone under its id: the header only while minimized or a ghost', async () => {
    host.uninstall();
    host = installFakeHost({ update_interaction_zones: (args) => void sent.push(args as (typeof sent)[number]) });
    await mount({ width: 320, height: 240 });
    await waitFor(() => expect(lastZone()).toMatchObject({ width: 320, height: 240 }));
    fireEvent.click(button('Minimize'));
    await waitFor(() => expect(lastZone()?.height).toBe(40));
    expect(screen.queryByTestId('resize-grip')).toBeNull();
    fireEvent.click(button('Expand'));
    await waitFor(() => expect(lastZone()?.height).toBe(240));
    fireEvent.click(button('Toggle Ghost Mode'));
    await waitFor(() => expect(lastZone()?.height).toBe(40));
  });

  it('a drag that ends while the dashboard holds its claim leaves the mode "dashboard"', async () => {
    const { element } = await mount({}, { holdDashboard: true });
    await waitFor(() => expect(sent.at(-1)?.mode).toBe('dashboard'));
    const header = element.querySelector('#note-header-n1')!;
    fireEvent.mouseDown(header, { button: 0, clientX: 60, clientY: 60 });
    expect(focused).toEqual(['n1']);
    fireEvent.mouseMove(window, { clientX: 160, clientY: 90 });
    fireEvent.mouseUp(window);
    expect(updates.at(-1)).toEqual({ x: 140, y: 80, width: 400, height: 300 });
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(sent.at(-1)?.mode).toBe('dashboard');
  });

  it('the minimized title shows the corpus of script-running HTML as formatting only, "Untitled" when empty', async () => {
    const ran = vi.fn();
    vi.stubGlobal('alert', ran);
    const { rerender } = await mount({ minimized: true, title: `${NOTE_ESCAPES_HTML}<p><b>bold</b>${corpus.payloads.join('')}</p>` });
    const title = screen.getByTestId('minimized-title');
    expect(title.querySelector('b')?.textContent).toBe('bold');
    expect(escapesLeft(title)).toEqual([]);
    expect(escapeTextsShown(title)).toBe(5);
    expect(title.querySelectorAll('script, iframe, object, embed, style, form, foreignObject')).toHaveLength(0);
    for (const element of Array.from(title.querySelectorAll('*'))) {
      for (const attribute of Array.from(element.attributes)) expect(attribute.name).not.toMatch(/^on/i);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(ran).not.toHaveBeenCalled();
    rerender(<></>);
    await mount({ minimized: true, title: '<p></p>' });
    expect(screen.getByTestId('minimized-title').textContent).toBe('Untitled');
  });

  it('dictation: a click starts it with a receiver, the button then stops it; no voice, no button', async () => {
    const voice: NoteDictation = { isRecording: false, isProcessing: false, start: vi.fn(), stop: vi.fn() };
    const { rerender } = await mount({}, { voice });
    fireEvent.click(button('Dictate into note'));
    expect(voice.start).toHaveBeenCalledTimes(1);
    const receive = vi.mocked(voice.start).mock.calls[0][0];
    rerender(
      <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
        <Harness initial={current} voice={{ ...voice, isRecording: true }} />
      </AppProviders>,
    );
    fireEvent.click(button('Stop dictation'));
    expect(voice.stop).toHaveBeenCalledTimes(1);
    await act(async () => receive('  spoken words  '));
    await waitFor(() => expect(current.content).toContain('spoken words'));
  });
});

describe('deliverTranscript', () => {
  it('inserts at the caret, else appends an escaped paragraph; blank transcripts do nothing', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const appended: string[] = [];
    const append = (html: string) => appended.push(html);
    const inserted: string[] = [];
    deliverTranscript(' a < b ', (text) => inserted.push(text), append);
    deliverTranscript('a < b & c > d', null, append);
    deliverTranscript('x', () => {
      throw new Error('no caret');
    }, append);
    deliverTranscript('   ', null, append);
    expect(inserted).toEqual(['a < b']);
    expect(appended).toEqual(['<p>a &lt; b &amp; c &gt; d</p>', '<p>x</p>']);
  });
});
