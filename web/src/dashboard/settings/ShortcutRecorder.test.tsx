import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addGlobalShortcut } from '../../foundation/globalShortcuts';
import { installFakeHost, type FakeHost } from '../../testing/fakeHost';
import { ShortcutRecorder } from './ShortcutRecorder';
import { displayToken, MODIFIER_HINT } from './shortcutRecording';

let changes: string[];

function Recorder({ initial = 'Alt+H' }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <ShortcutRecorder
      value={value}
      onChange={(next) => {
        changes.push(next);
        setValue(next);
      }}
    />
  );
}

const control = () => screen.getByTitle('Click to record shortcut (Esc to cancel)');
const startRecording = () => {
  render(<Recorder />);
  fireEvent.click(control());
  return control();
};

beforeEach(() => {
  changes = [];
});

type Step =
  | ['keyDown' | 'keyUp', { key: string; ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean; shiftKey?: boolean }]
  | ['mouseDown', { button: number; ctrlKey?: boolean; altKey?: boolean; shiftKey?: boolean }]
  | ['blur', Record<string, never>];

describe('recording', () => {
  it.each<{ name: string; steps: Step[]; recorded: string[]; shows: string }>([
    {
      name: 'Ctrl then Space',
      steps: [
        ['keyDown', { key: 'Control', ctrlKey: true }],
        ['keyDown', { key: ' ', ctrlKey: true }],
      ],
      recorded: ['CommandOrControl+Space'],
      shows: 'Ctrl+Space',
    },
    { name: 'Alt and Q', steps: [['keyDown', { key: 'q', altKey: true }]], recorded: ['Alt+Q'], shows: 'Alt+Q' },
    {
      name: 'the system key counts as Control, in the fixed order',
      steps: [['keyDown', { key: 'F5', metaKey: true, shiftKey: true, altKey: true }]],
      recorded: ['CommandOrControl+Alt+Shift+F5'],
      shows: 'Ctrl+Alt+Shift+F5',
    },
    { name: 'a letter alone', steps: [['keyDown', { key: 'a' }]], recorded: [], shows: MODIFIER_HINT },
    { name: 'a right click alone', steps: [['mouseDown', { button: 2 }]], recorded: ['RButton'], shows: 'Right Click' },
    { name: 'a middle click alone', steps: [['mouseDown', { button: 1 }]], recorded: ['MButton'], shows: 'Middle Click' },
    {
      name: 'Ctrl with a left click',
      steps: [['mouseDown', { button: 0, ctrlKey: true }]],
      recorded: ['CommandOrControl+LButton'],
      shows: 'Ctrl+Left Click',
    },
    {
      name: 'a plain left press',
      steps: [['mouseDown', { button: 0 }]],
      recorded: [],
      shows: 'Press shortcut keys... (Esc to cancel)',
    },
    {
      name: 'modifiers held, then let go one by one',
      steps: [
        ['keyDown', { key: 'Control', ctrlKey: true }],
        ['keyDown', { key: 'Shift', ctrlKey: true, shiftKey: true }],
        ['keyUp', { key: 'Shift', ctrlKey: true }],
      ],
      recorded: [],
      shows: 'Ctrl + ...',
    },
    {
      name: 'every modifier let go',
      steps: [
        ['keyDown', { key: 'Alt', altKey: true }],
        ['keyUp', { key: 'Alt' }],
      ],
      recorded: [],
      shows: 'Press shortcut keys... (Esc to cancel)',
    },
    {
      name: 'Escape',
      steps: [
        ['keyDown', { key: 'Control', ctrlKey: true }],
        ['keyDown', { key: 'Escape' }],
      ],
      recorded: [],
      shows: 'Alt+H',
    },
    { name: 'losing the focus', steps: [['blur', {}]], recorded: [], shows: 'Alt+H' },
  ])('$name', ({ steps, recorded, shows }) => {
    const button = startRecording();
    for (const [kind, init] of steps) fireEvent[kind](button, init);
    expect(changes).toEqual(recorded);
    expect(control().textContent).toBe(shows);
  });

  it('withholds what it handles from the page while recording, and nothing while idle', () => {
    const seen: string[] = [];
    const listener = (event: KeyboardEvent) => seen.push(event.key);
    window.addEventListener('keydown', listener);
    try {
      render(<Recorder />);
      expect(fireEvent.keyDown(control(), { key: 'h', altKey: true })).toBe(true);
      fireEvent.click(control());
      expect(fireEvent.keyDown(control(), { key: 'a' })).toBe(false);
      expect(fireEvent.mouseDown(control(), { button: 0 })).toBe(false);
      expect(fireEvent.contextMenu(control())).toBe(false);
      expect(seen).toEqual(['h']);
    } finally {
      window.removeEventListener('keydown', listener);
    }
  });

  it('shows an empty shortcut as an invitation', () => {
    render(<Recorder initial="" />);
    expect(control().textContent).toBe('Click to record shortcut');
  });
});

it.each([
  ['CommandOrControl', 'Ctrl', '⌘ Cmd'],
  ['Control', 'Ctrl', '⌃ Ctrl'],
  ['Alt', 'Alt', '⌥ Option'],
  ['Shift', 'Shift', '⇧ Shift'],
  ['Meta', 'Win', '⌘ Cmd'],
  ['LButton', 'Left Click', 'Left Click'],
  ['MButton', 'Middle Click', 'Middle Click'],
  ['RButton', 'Right Click', 'Right Click'],
  ['XButton1', 'Mouse 4', 'Mouse 4'],
  ['XButton2', 'Mouse 5', 'Mouse 5'],
  ['F5', 'F5', 'F5'],
  ['constructor', 'constructor', 'constructor'],
])('%s reads %s, on a Mac %s', (token, elsewhere, mac) => {
  expect(displayToken(token, false)).toBe(elsewhere);
  expect(displayToken(token, true)).toBe(mac);
});

it('uses the Mac names where the browser says Mac', () => {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
  render(<Recorder initial="CommandOrControl+Shift+K" />);
  expect(control().textContent).toBe('⌘ Cmd+⇧ Shift+K');
});

describe('the page shortcuts', () => {
  let host: FakeHost;
  let log: string[];

  beforeEach(() => {
    log = [];
    host = installFakeHost({
      'plugin:global-shortcut|is_registered': () => false,
      'plugin:global-shortcut|register': ({ shortcuts }) => void log.push(`register ${(shortcuts as string[]).join()}`),
      'plugin:global-shortcut|unregister': ({ shortcuts }) =>
        void log.push(`unregister ${(shortcuts as string[]).join()}`),
    });
  });
  afterEach(() => host.uninstall());

  const settled = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)));

  it('are given back to the host while recording and registered again after, with one added meanwhile', async () => {
    const releaseDashboard = await addGlobalShortcut('Alt+H', () => {});
    log.length = 0;

    render(<Recorder />);
    fireEvent.click(control());
    await settled();
    expect(log).toEqual(['unregister Alt+H']);

    // A part of the page that registers meanwhile is held back until recording ends.
    const releaseLookup = await addGlobalShortcut('Alt+Q', () => {});
    expect(log).toEqual(['unregister Alt+H']);

    fireEvent.keyDown(control(), { key: 'j', altKey: true });
    await settled();
    expect(changes).toEqual(['Alt+J']);
    expect(log).toEqual(['unregister Alt+H', 'register Alt+H', 'register Alt+Q']);

    // Escape and losing the focus give them back just the same.
    fireEvent.click(control());
    fireEvent.keyDown(control(), { key: 'Escape' });
    fireEvent.click(control());
    fireEvent.blur(control());
    await settled();
    expect(log.slice(3)).toEqual([
      'unregister Alt+H,Alt+Q',
      'register Alt+H',
      'register Alt+Q',
      'unregister Alt+H,Alt+Q',
      'register Alt+H',
      'register Alt+Q',
    ]);
    await releaseDashboard();
    await releaseLookup();
  });
});
