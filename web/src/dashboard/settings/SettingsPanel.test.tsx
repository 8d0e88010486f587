import { act, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { useState } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../foundation/providers/AppProviders';
import { useSettings, type SettingsContextValue } from '../../foundation/settings/SettingsProvider';
import { listenWindowEvent, sendWindowEvent } from '../../foundation/storage';
import { createFakeAuthBackend } from '../../testing/fakeAuthBackend';
import { FakeAudioContext } from '../../testing/fakeAudioContext';
import { installFakeHost, type FakeCommand, type FakeHost } from '../../testing/fakeHost';
import { customDimension } from './AppearanceSection';
import type { PanelMemory } from './panelMemory';
import { SettingsPanel } from './SettingsPanel';

const ADA = { uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };
const stored = (base: string) => localStorage.getItem(`${base}_u-ada`);

let host: FakeHost;
let settings: SettingsContextValue;
let closed: number;
let changedEvents: number;
let stopListening: () => void;

function Harness({ tab, memory }: { tab: string; memory?: PanelMemory }) {
  const [activeTab, setActiveTab] = useState(tab);
  settings = useSettings();
  return (
    <SettingsPanel
      isOpen
      onClose={() => closed++}
      activeTab={activeTab}
      setActiveTab={setActiveTab}
      isExpanded={false}
      memory={memory}
    />
  );
}

async function renderPanel(tab = 'appearance', commands: Record<string, FakeCommand> = {}, memory?: PanelMemory) {
  host = installFakeHost({
    'plugin:app|version': () => '0.2.41',
    get_audio_devices: () => [],
    consume_pending_deep_links: () => [],
    update_interaction_zones: () => null,
    ...commands,
  });
  const view = render(
    <AppProviders backend={createFakeAuthBackend({ ...ADA })}>
      <Harness tab={tab} memory={memory} />
    </AppProviders>,
  );
  await screen.findByRole('region', { name: 'Settings' });
  return view;
}

const heading = () => screen.getAllByRole('heading', { level: 2 })[0]?.textContent;
const button = (name: string) => screen.getByRole('button', { name });

vi.setConfig({ testTimeout: 20_000 });
configure({ asyncUtilTimeout: 5_000 });

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  closed = 0;
  changedEvents = 0;
  stopListening = listenWindowEvent('pivra-settings-changed', () => changedEvents++);
});
afterEach(() => {
  stopListening();
  host?.uninstall();
  localStorage.clear();
  vi.useRealTimers();
});

describe('frame and rail', () => {
  it('shows the active tab\'s section, nothing for an unknown tab, and closes through its corner button', async () => {
    await renderPanel();
    expect(heading()).toBe('Appearance');
    for (const [label, title] of [
      ['Behavior', 'Behavior'],
      ['Notifications', 'Notifications'],
      ['Shortcuts', 'Keyboard Shortcuts'],
      ['Voice', 'Pivra Voice'],
      ['About Pivra', 'About Pivra'],
    ]) {
      fireEvent.click(button(label));
      expect(heading()).toBe(title);
      expect(button(label).getAttribute('aria-pressed')).toBe('true');
    }
    fireEvent.click(button('Back to Dashboard'));
    expect(closed).toBe(1);
  });

  it('an unknown tab shows no section', async () => {
    await renderPanel('calendar');
    expect(screen.queryAllByRole('heading', { level: 2 })).toEqual([]);
  });

  it('collapsed, the about tab tells of an update, and carries its dot while one is known', async () => {
    await renderPanel();
    fireEvent.click(button('Collapse sections'));
    expect(button('About Pivra').title).toBe('About');
    expect(button('Behavior').title).toBe('Behavior');
    expect(screen.queryByRole('img', { name: 'Update available' })).toBeNull();

    act(() => sendWindowEvent('pivra-update-availability-changed', { available: true, version: '0.3.0' }));
    expect(button('About Pivra').title).toBe('Update 0.3.0 available');
    expect(within(button('About Pivra')).getByRole('img', { name: 'Update available' })).toBeTruthy();
    fireEvent.click(button('About Pivra'));
    expect(screen.getByText('Version 0.3.0 is now available!')).toBeTruthy();
  });

  it('keeps its state in the memory it is given, across a new panel', async () => {
    const memory: PanelMemory = new Map();
    const first = await renderPanel('voice', { get_audio_devices: () => ['USB Mic'] }, memory);
    await screen.findByRole('option', { name: 'USB Mic' });
    fireEvent.click(button('Collapse sections'));
    first.unmount();
    host.uninstall();

    let answer: (list: string[]) => void = () => {};
    await renderPanel('voice', { get_audio_devices: () => new Promise((resolve) => (answer = resolve)) }, memory);
    expect(screen.getByRole('option', { name: 'USB Mic' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Expand sections' })).toBeTruthy();
    // The version was asked once, by the first panel.
    expect(host.calls.filter((call) => call.cmd === 'plugin:app|version')).toEqual([]);
    answer(['USB Mic']);
  });
});

describe('about', () => {
  it('shows the built version until the shell answers, then the shell\'s', async () => {
    let answer: (version: string) => void = () => {};
    await renderPanel('about', { 'plugin:app|version': () => new Promise((resolve) => (answer = resolve)) });
    expect(screen.getByText('Version 0.2.40 (Beta)')).toBeTruthy();
    await act(async () => answer('0.2.41'));
    expect(screen.getByText('Version 0.2.41 (Beta)')).toBeTruthy();
  });

  it('keeps the built version when the query fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderPanel('about', {
      'plugin:app|version': () => {
        throw 'no version';
      },
    });
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Failed to get app version', 'no version'));
    expect(screen.getByText('Version 0.2.40 (Beta)')).toBeTruthy();
  });

  it('hands the community and mail links to the desktop, and lays the legal pages over the panel', async () => {
    await renderPanel('about', { open_external_url: () => null });
    fireEvent.click(screen.getByRole('link', { name: 'Discord Community' }));
    fireEvent.click(screen.getByRole('link', { name: 'Email Support' }));
    await waitFor(() =>
      expect(host.calls.filter((call) => call.cmd === 'open_external_url').map((call) => call.args?.url)).toEqual([
        'https://pivra.app/community',
        'mailto:support@pivra.app',
      ]),
    );
    const website = screen.getByRole('link', { name: 'Website' });
    expect([website.getAttribute('href'), website.getAttribute('target')]).toEqual(['https://pivra.app', '_blank']);

    fireEvent.click(button('Privacy Policy'));
    expect(await screen.findByRole('heading', { level: 1, name: 'Privacy Policy' })).toBeTruthy();
    expect(screen.getAllByRole('heading', { level: 2 }).map((h) => h.textContent)).toEqual(
      expect.arrayContaining([
        '1. Introduction',
        '2. Local-First Design',
        '3. Data Collection',
        '4. AI and Gemini Integration',
        '5. Your Rights',
        '6. Contact Us',
      ]),
    );
    expect(screen.getByText('Last updated: May 2024')).toBeTruthy();
    fireEvent.click(button('Back to Home'));
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();

    fireEvent.click(button('Terms of Service'));
    expect(await screen.findByRole('heading', { level: 1, name: 'Terms of Service' })).toBeTruthy();
  });
});

describe('voice', () => {
  const deviceList = () => screen.getAllByRole('option').map((option) => option.textContent);

  it('warns of no microphone until a check finds one', async () => {
    let devices: string[] = [];
    let answer: () => void = () => {};
    await renderPanel('voice', {
      get_audio_devices: () => new Promise((resolve) => (answer = () => resolve(devices))),
    });
    await act(async () => answer());
    expect(screen.getByRole('alert').textContent).toContain('No microphone detected');
    expect(screen.getByRole('alert').textContent).toContain("system's Sound settings > Input, then check again.");

    devices = ['USB Mic'];
    fireEvent.click(button('Check again'));
    expect(button('Checking…')).toHaveProperty('disabled', true);
    await act(async () => answer());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(deviceList()).toEqual(['System Default', 'USB Mic']);
  });

  it('warns of a stored microphone that is gone, and its button goes back to the default', async () => {
    localStorage.setItem('voiceInputDevice_u-ada', 'Old Mic');
    await renderPanel('voice', { get_audio_devices: () => ['USB Mic'] });
    const warning = (await screen.findByText('Selected microphone not found')).closest('[role=alert]')!;
    expect(warning.textContent).toContain('“Old Mic” is no longer available — it may have been unplugged.');
    fireEvent.click(button('Use system default microphone'));
    await waitFor(() => expect(stored('voiceInputDevice')).toBe('default'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a failed fetch keeps the list it had; an empty choice becomes the default once there is a list', async () => {
    let fail = false;
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderPanel('voice', {
      get_audio_devices: () => {
        if (fail) throw 'Connection refused';
        return ['USB Mic', 'Headset'];
      },
    });
    await screen.findByRole('option', { name: 'Headset' });
    fail = true;
    fireEvent.change(screen.getByRole('combobox', { name: 'Microphone' }), { target: { value: 'Headset' } });
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Failed to fetch audio devices', 'Connection refused'));
    expect(deviceList()).toEqual(['System Default', 'USB Mic', 'Headset']);
    expect(stored('voiceInputDevice')).toBe('Headset');

    fail = false;
    act(() => settings.setVoiceInputDevice(''));
    await waitFor(() => expect(settings.voiceInputDevice).toBe('default'));
  });

  it('gives the list the focus 150 ms after the tab opens; voice switched off hides the rest', async () => {
    await renderPanel('voice', { get_audio_devices: () => ['USB Mic'] });
    const list = screen.getByRole('combobox', { name: 'Microphone' });
    expect(document.activeElement).not.toBe(list);
    await waitFor(() => expect(document.activeElement).toBe(list));

    fireEvent.click(screen.getByRole('switch', { name: 'Enable Pivra Voice' }));
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(stored('voiceEnabled')).toBe('false');
  });
});

describe('appearance and behaviour', () => {
  it.each([
    ['', 400],
    ['0', 400],
    ['50', 50],
    ['-5', 400],
    ['812.7', 812],
  ])('a custom width of "%s" stores %i', (text, width) => {
    expect(customDimension(text, 400)).toBe(width);
  });

  it('the custom fields store the size, keeping the other side', async () => {
    await renderPanel();
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Custom width' }), { target: { value: '-5' } });
    await waitFor(() => expect(JSON.parse(stored('defaultNoteSize')!)).toEqual({ width: 400, height: 300 }));
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Custom height' }), { target: { value: '' } });
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Custom width' }), { target: { value: '50' } });
    await waitFor(() => expect(JSON.parse(stored('defaultNoteSize')!)).toEqual({ width: 50, height: 300 }));
    fireEvent.click(button('Large'));
    await waitFor(() => expect(JSON.parse(stored('defaultNoteSize')!)).toEqual({ width: 620, height: 465 }));
    expect(button('Large').getAttribute('aria-pressed')).toBe('true');
  });

  it('the presets, swatches and slider set their settings', async () => {
    await renderPanel();
    expect(['Sm', 'Base', 'Lg', 'Xl'].map((label) => button(label).getAttribute('aria-pressed'))).toEqual([
      'false',
      'true',
      'false',
      'false',
    ]);
    fireEvent.click(button('Xl'));
    fireEvent.click(button('Dark'));
    fireEvent.click(button('Rose'));
    fireEvent.change(screen.getByRole('slider', { name: 'Note Opacity' }), { target: { value: '0.55' } });
    await waitFor(() => expect(stored('defaultNoteOpacity')).toBe('0.55'));
    expect([stored('fontSize'), stored('defaultNoteColor'), stored('pivra-theme')]).toEqual([
      'text-xl',
      'bg-rose-100',
      'dark',
    ]);
    expect(screen.getByText('Adjust the transparency of floating notes (55%)')).toBeTruthy();
  });

  it('the switches flip their settings, start at log-in through the host', async () => {
    await renderPanel('behavior');
    for (const name of ['Follow Active Window', 'Start on Boot', 'Show Guide Orb']) {
      expect(screen.getByRole('switch', { name }).getAttribute('aria-checked')).toBe('true');
      fireEvent.click(screen.getByRole('switch', { name }));
    }
    // Start at log-in is stored once the host has answered, which may come after the others.
    await waitFor(() =>
      expect([stored('followWindow'), stored('startOnBoot'), stored('showGuideOrb')]).toEqual(['false', 'false', 'false']),
    );
    expect(await host.host.autostart.isEnabled()).toBe(false);
  });
});

describe('notifications', () => {
  beforeEach(() => {
    vi.stubGlobal('AudioContext', FakeAudioContext);
    FakeAudioContext.instances[0]?.clear();
  });
  const played = () => FakeAudioContext.instances[0]?.oscillators.map((o) => o.frequency.events[0][1]) ?? [];

  it('writes both preferences when made and on each change, each followed by the changed event', async () => {
    await renderPanel('notifications');
    await waitFor(() => expect(changedEvents).toBe(2));
    expect([stored('pushNotifications'), stored('notificationSound')]).toEqual(['true', 'Zen Echo']);

    fireEvent.click(screen.getByRole('switch', { name: 'Desktop Push Notifications' }));
    await waitFor(() => expect(stored('pushNotifications')).toBe('false'));
    expect(changedEvents).toBe(3);
  });

  it('"None" is stored and plays nothing; another sound plays at once and notifications then use it', async () => {
    await renderPanel('notifications');
    fireEvent.click(button('None'));
    await waitFor(() => expect(stored('notificationSound')).toBe('None'));
    expect(played()).toEqual([]);
    expect(button('None').title).toBe('');

    expect(button('Glass Chime').title).toBe('Click to preview');
    fireEvent.click(button('Glass Chime'));
    expect(played()).toEqual([880, 2200, 1046.5, 2616.25]);
    await waitFor(() => expect(stored('notificationSound')).toBe('Glass Chime'));

    FakeAudioContext.instances[0].clear();
    act(() => sendWindowEvent('pivra-toast', 'Saved'));
    expect(played()).toEqual([880, 2200, 1046.5, 2616.25]);
  });
});

describe('shortcuts', () => {
  it('records into each row\'s setting; a right click alone falls back to the default', async () => {
    await renderPanel('shortcuts');
    const rows = [...document.querySelectorAll('[data-shortcut-row]')].map((row) => row.getAttribute('data-shortcut-row'));
    expect(rows).toEqual(['dashboard', 'new-note', 'smart-capture', 'voice-typing', 'lookup']);
    const recorder = (row: string) =>
      within(document.querySelector<HTMLElement>(`[data-shortcut-row="${row}"]`)!).getByTitle(
        'Click to record shortcut (Esc to cancel)',
      );

    fireEvent.click(recorder('dashboard'));
    fireEvent.keyDown(recorder('dashboard'), { key: 'd', altKey: true, shiftKey: true });
    await waitFor(() => expect(stored('dashboardShortcut')).toBe('Alt+Shift+D'));

    fireEvent.click(recorder('dashboard'));
    fireEvent.mouseDown(recorder('dashboard'), { button: 2 });
    await waitFor(() => expect(stored('dashboardShortcut')).toBe('Alt+H'));

    fireEvent.click(recorder('voice-typing'));
    fireEvent.mouseDown(recorder('voice-typing'), { button: 1, ctrlKey: true });
    await waitFor(() => expect(settings.voiceShortcut).toBe('CommandOrControl+MButton'));
  });
});
