import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthGate } from '../foundation/auth/AuthGate';
import { useAuth } from '../foundation/auth/AuthProvider';
import { AppProviders } from '../foundation/providers/AppProviders';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { createFakeAuthBackend, type FakeAuthBackend } from '../testing/fakeAuthBackend';
import { FakeAudioContext } from '../testing/fakeAudioContext';
import { App } from './App';
import { installFakeHost, type FakeCommand, type FakeHost } from '../testing/fakeHost';
import { transcribeAudio } from '../foundation/ai/aiService';

vi.mock('../foundation/sync/cloudSync', () => ({
  pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })),
  registerSyncMerge: vi.fn(() => () => {}),
  subscribeSyncDoc: vi.fn(() => () => {}),
}));

vi.mock('../foundation/ai/aiService', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../foundation/ai/aiService')>()),
  transcribeAudio: vi.fn(),
}));

// The drag over the frozen screen has tests of its own: here the region is taken as soon as the
// screen is frozen, so that the App's wiring of what follows is what is tested.
vi.mock('../capture/CaptureOverlay', async () => {
  const { useEffect } = await import('react');
  return {
    CaptureOverlay: ({ active, onCapture }: { active: boolean; onCapture: (image: string | null) => void }) => {
      useEffect(() => {
        if (active) onCapture('data:image/png;base64,iVBORw0KGgo=');
      }, [active, onCapture]);
      return null;
    },
  };
});

const ADA = { uid: 'u-ada', displayName: 'Ada', email: 'ada@example.com', photoURL: null };

let host: FakeHost;
let backend: FakeAuthBackend;
let modes: string[];
let settings: ReturnType<typeof useSettings>;
let account: ReturnType<typeof useAuth>;

function Probe() {
  settings = useSettings();
  account = useAuth();
  return null;
}

/** The desktop page as the root view builds it, with a probe beside the gate. */
function renderPage() {
  return render(
    <AppProviders backend={backend}>
      <Probe />
      <AuthGate>
        <App />
      </AuthGate>
    </AppProviders>,
  );
}

/** Waits for the host to be told `mode` (the first render of a file can take a while). */
const sentMode = (mode: string) => waitFor(() => expect(modes.at(-1)).toBe(mode), { timeout: 15_000 });

/** The native commands the page calls, answered as the shell would. */
const commands = (): Record<string, FakeCommand> => ({
  consume_pending_deep_links: () => [],
  show_main_window: () => null,
  update_interaction_zones: ({ mode }) => void modes.push(mode as string),
  get_screen_metrics: () => ({ logical_width: 1024, logical_height: 768, scale_factor: 1 }),
  update_window_state: () => null,
  set_magic_capture_shortcut: () => null,
  'plugin:global-shortcut|is_registered': () => false,
  'plugin:global-shortcut|register': () => null,
  'plugin:global-shortcut|unregister': () => null,
});

beforeEach(() => {
  // A build with an AI service: dictation records and transcribes.
  vi.stubEnv('VITE_API_BASE', 'https://ai.example/api');
  // The first-run views have tests of their own: here the device has been through the tutorial
  // and the greeting is switched off, so neither keeps the overlay taking input.
  localStorage.setItem('pivra-software-initial-onboarding-completed', 'true');
  localStorage.setItem('pivra-welcome-dismissed_u-ada', 'true');
  modes = [];
  host = installFakeHost(commands());
  backend = createFakeAuthBackend({ ...ADA });
  backend.addAccount(ADA.email, 'secret1', ADA);
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  host.uninstall();
  localStorage.clear();
  vi.unstubAllEnvs();
});

it('with the guide orb off and nothing open the overlay takes no input; with the orb on only its zones do', async () => {
  localStorage.setItem('showGuideOrb_u-ada', 'false');
  renderPage();
  await sentMode('ghost');
  expect(document.getElementById('overlay-root')).toBeTruthy();

  act(() => settings.setShowGuideOrb(true));
  await sentMode('floating');
});

it('checks the window fit once it is up', async () => {
  renderPage();
  await sentMode('floating');
  expect(host.calls.filter((call) => call.cmd === 'get_screen_metrics')).toHaveLength(1);
  expect(host.calls.find((call) => call.cmd === 'update_window_state')?.args).toEqual({
    scaleFactor: 1,
    x: 0,
    y: 0,
    width: 1024,
    height: 768,
  });
});

it('after a sign-in the overlay leaves the sign-in dialog\'s whole-screen mode, even with nothing to show', async () => {
  backend.current = null;
  renderPage();
  await sentMode('dashboard');
  expect(screen.getByRole('dialog')).toBeTruthy();

  await act(() => account.signInWithEmail(ADA.email, 'secret1'));
  await sentMode('floating');
  expect(screen.queryByRole('dialog')).toBeNull();
});

it('notes that float now count for the mode rule, and follow the window in front', async () => {
  localStorage.setItem('showGuideOrb_u-ada', 'false');
  const stored = (id: string, binding: object) => ({ id, title: id, content: '', contextBinding: binding, updatedAt: 1 });
  host.files.set(
    'notes_u-ada.json',
    JSON.stringify([stored('code note', { type: 'process', identifier: 'code.exe' }), stored('archived', { type: 'none', identifier: '' })].map((n, i) => ({ ...n, archived: i === 1 }))),
  );
  renderPage();
  await waitFor(() => expect(host.listenerCount('active-context-update')).toBe(1));
  // No context yet: only global notes float, and the one global note is archived.
  await sentMode('ghost');
  const front = { title: 'main.ts', pid: 1, x: 0, y: 0, width: 10, height: 10, is_minimized: false };
  act(() => host.emit('active-context-update', { ...front, process: 'Code.exe' }));
  await sentMode('floating');
  act(() => host.emit('active-context-update', { ...front, process: 'firefox' }));
  await sentMode('ghost');
});

it('the dashboard shortcut opens the dashboard over the whole overlay; its close button goes back to the zones', async () => {
  renderPage();
  await sentMode('floating');
  const registered = () =>
    host.calls.filter((call) => call.cmd === 'plugin:global-shortcut|register').map((call) => call.args);
  await waitFor(() => expect(registered()).toContainEqual({ shortcuts: ['Alt+H'] }));

  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'h', altKey: true, bubbles: true })));
  expect(await screen.findByRole('dialog', { name: 'Dashboard' }, { timeout: 10_000 })).toBeTruthy();
  await sentMode('dashboard');

  act(() => screen.getByRole('button', { name: 'Close Dashboard' }).click());
  await sentMode('floating');
});

it('the new-note shortcut makes a note that floats at once', async () => {
  localStorage.setItem('showGuideOrb_u-ada', 'false');
  renderPage();
  await sentMode('ghost');
  await waitFor(() => expect(host.calls.some((call) => call.cmd === 'plugin:global-shortcut|register')).toBe(true));

  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', ctrlKey: true, bubbles: true })));
  await sentMode('floating');
});

it('the note made at the tutorial\'s note step is held back for the rest of it, and floats again once it ends', async () => {
  localStorage.removeItem('pivra-software-initial-onboarding-completed');
  localStorage.setItem('pivra-onboarding-step_u-ada', 'new_note');
  renderPage();
  await screen.findByText('Instant Notes', undefined, { timeout: 15_000 });
  await waitFor(() => expect(host.calls.some((call) => call.cmd === 'plugin:global-shortcut|register')).toBe(true));
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', ctrlKey: true, bubbles: true })));
  await screen.findByTestId('floating-note');

  fireEvent.click(await screen.findByRole('button', { name: /Continue/ }));
  await screen.findByText('Speak your mind');
  await waitFor(() => expect(screen.queryByTestId('floating-note')).toBeNull());
  fireEvent.click(screen.getAllByRole('button', { name: 'Skip tutorial' })[0]);
  // Shown again: the tutorial hid nothing of its own accord.
  await screen.findByTestId('floating-note');
});

it('the tutorial\'s voice step in a build without an AI service: the shortcut tells why, and Continue is offered', async () => {
  vi.stubEnv('VITE_API_BASE', '');
  vi.stubEnv('VITE_HOSTED_API_BASE', '');
  localStorage.removeItem('pivra-software-initial-onboarding-completed');
  localStorage.setItem('pivra-onboarding-step_u-ada', 'voice');
  renderPage();
  await screen.findByText('Speak your mind', undefined, { timeout: 15_000 });
  expect(screen.queryByRole('button', { name: /Continue/ })).toBeNull();
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', code: 'KeyV', altKey: true, bubbles: true })));
  await waitFor(() =>
    expect(document.getElementById('voice-orb-transcript')?.textContent).toBe('No AI service is configured for this program.'),
  );
  fireEvent.click(await screen.findByRole('button', { name: /Continue/ }));
  await screen.findByText('Smart Capture');
  expect(host.calls.some((call) => call.cmd === 'start_voice_recording')).toBe(false);
});

it('a dictation keeps the zones on while it records, until its display has gone', async () => {
  localStorage.setItem('showGuideOrb_u-ada', 'false');
  host.uninstall();
  host = installFakeHost({
    ...commands(),
    get_audio_devices: () => ['Built-in Mic'],
    check_text_field_focus: () => true,
    start_voice_recording: () => null,
    cancel_voice_recording: () => null,
    get_voice_next_segment: () => ({ ready: false, is_speech: false, end_offset: 0, rms: 0, wav_b64: '' }),
    get_voice_recording_health: () => ({ is_recording: true, sample_count: Date.now(), last_error: null }),
  });
  renderPage();
  await sentMode('ghost');
  await waitFor(() => expect(host.calls.some((call) => call.cmd === 'plugin:global-shortcut|register')).toBe(true));

  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', altKey: true, bubbles: true })));
  await sentMode('floating');
  expect(await screen.findByText('Listening…')).toBeTruthy();

  act(() => screen.getByRole('button', { name: 'Cancel' }).click());
  await sentMode('ghost');
});

const shortcutCalls = () =>
  host.calls.filter((call) => call.cmd === 'set_magic_capture_shortcut').map((call) => call.args);

it('sends the capture combination as trimmed tokens at start and after each change', async () => {
  localStorage.setItem('smartCaptureShortcut_u-ada', 'Alt + Q');
  renderPage();
  await waitFor(() => expect(shortcutCalls()).toEqual([{ keys: ['Alt', 'Q'] }]));

  act(() => settings.setSmartCaptureShortcut('CommandOrControl+RButton'));
  await waitFor(() => expect(shortcutCalls().at(-1)).toEqual({ keys: ['CommandOrControl', 'RButton'] }));
});

it('logs a refused combination and goes on', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  host.uninstall();
  host = installFakeHost({
    ...commands(),
    set_magic_capture_shortcut: () => {
      throw 'invalid args `keys` for command `set_magic_capture_shortcut`';
    },
  });
  renderPage();
  await waitFor(() =>
    expect(logged).toHaveBeenCalledWith(
      'Failed to set smart capture shortcut',
      'invalid args `keys` for command `set_magic_capture_shortcut`',
    ),
  );
});

it('"pivra-open-dictionary" opens the dictionary over the whole overlay with the word; its close goes back', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  renderPage();
  await sentMode('floating');

  act(() => window.dispatchEvent(new CustomEvent('pivra-open-dictionary', { detail: { word: ' ephemeral ' } })));
  expect(await screen.findByRole('dialog', { name: 'Zelvo — Study Companion' }, { timeout: 10_000 })).toBeTruthy();
  await sentMode('dashboard');
  await waitFor(() => expect((screen.getByPlaceholderText('Type any word to explore ancestry...') as HTMLInputElement).value).toBe('ephemeral'));
  expect(host.calls.some((call) => call.cmd === 'grab_selected_text')).toBe(false);

  act(() => screen.getByRole('button', { name: 'Close' }).click());
  await sentMode('floating');
});

it('a hidden global note is listed in the hidden-notes panel, and "Unhide" makes it float again', async () => {
  localStorage.setItem('showGuideOrb_u-ada', 'false');
  host.files.set(
    'notes_u-ada.json',
    JSON.stringify([
      { id: 'g', title: '<p>Shopping</p>', content: '<p>milk</p>', contextBinding: { type: 'none', identifier: '' }, isHidden: true, updatedAt: 1 },
    ]),
  );
  renderPage();
  const indicator = await waitFor(() => {
    const element = document.getElementById('hidden-notes-indicator');
    expect(element).toBeTruthy();
    return element!;
  }, { timeout: 10_000 });
  expect(screen.queryByTestId('floating-note')).toBeNull();
  act(() => void indicator.click());
  act(() => screen.getByRole('button', { name: 'Unhide' }).click());
  expect(await screen.findByTestId('floating-note', {}, { timeout: 10_000 })).toBeTruthy();
  await waitFor(() => expect(document.getElementById('hidden-notes-indicator')).toBeNull());
  await sentMode('floating');
});

describe('crop and ask in the overlay', () => {
  const voiceCommands = (): Record<string, FakeCommand> => ({
    ...commands(),
    check_text_field_focus: () => true,
    capture_fullscreen: () => ({ image: 'data:image/png;base64,iVBORw0KGgo=', x: 0, y: 0, width: 1024, height: 768 }),
    get_audio_devices: () => ['Built-in Mic'],
    start_voice_recording: () => null,
    get_voice_next_segment: () => ({ ready: false, is_speech: false, end_offset: 0, rms: 0, wav_b64: '' }),
    get_voice_recording_health: () => ({ is_recording: true, sample_count: Date.now(), last_error: null }),
    stop_voice_recording: () => ['UklGRg==', 1.5],
    cancel_voice_recording: () => null,
    type_text_at_cursor: () => null,
    focus_window: () => null,
    get_open_windows: () => [],
  });
  const called = (cmd: string) => host.calls.filter((call) => call.cmd === cmd).length;

  /** The capture combination, then the menu's crop button: the panel for the region taken. */
  async function openCropAsk() {
    await waitFor(() => expect(host.listenerCount('magic_capture_triggered')).toBe(1), { timeout: 15_000 });
    act(() => host.emit('magic_capture_triggered', { text: '', x: 300, y: 200 }));
    fireEvent.click(await screen.findByRole('button', { name: 'Crop Selected Area & Ask AI' }, { timeout: 15_000 }));
    return within(await screen.findByTestId('crop-and-ask', {}, { timeout: 15_000 }));
  }

  beforeEach(() => {
    localStorage.setItem('showGuideOrb_u-ada', 'false');
    vi.mocked(transcribeAudio).mockReset().mockResolvedValue('what does the chart show');
    host.uninstall();
    host = installFakeHost(voiceCommands());
  });

  it('the microphone records a question that fills the field, not a note and not the window in front', async () => {
    renderPage();
    const panel = await openCropAsk();
    const field = panel.getByLabelText('Question') as HTMLInputElement;
    expect(field.value).toBe('');

    fireEvent.click(panel.getByRole('button', { name: 'Dictate your question' }));
    await waitFor(() => expect(called('start_voice_recording')).toBe(1), { timeout: 15_000 });
    fireEvent.click(await panel.findByRole('button', { name: 'Stop dictation' }, { timeout: 15_000 }));

    await waitFor(() => expect(field.value).toBe('what does the chart show'), { timeout: 15_000 });
    expect(called('stop_voice_recording')).toBe(1);
    expect(called('type_text_at_cursor')).toBe(0);
    expect(screen.queryByTestId('floating-note')).toBeNull();
    expect(panel.getByRole('button', { name: 'Dictate your question' })).toBeTruthy();
  });

  it('closed while recording, it cancels the recording first, and nothing is delivered anywhere', async () => {
    const panelAtCancel: boolean[] = [];
    host.uninstall();
    host = installFakeHost({
      ...voiceCommands(),
      cancel_voice_recording: () => void panelAtCancel.push(screen.queryByTestId('crop-and-ask') !== null),
    });
    renderPage();
    const panel = await openCropAsk();
    fireEvent.click(panel.getByRole('button', { name: 'Dictate your question' }));
    await panel.findByRole('button', { name: 'Stop dictation' }, { timeout: 15_000 });

    fireEvent.click(panel.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByTestId('crop-and-ask')).toBeNull(), { timeout: 15_000 });
    expect(panelAtCancel).toEqual([true]);
    await waitFor(() => expect(screen.queryByText('Listening…')).toBeNull(), { timeout: 15_000 });
    expect(called('stop_voice_recording')).toBe(0);
    expect(called('type_text_at_cursor')).toBe(0);
    expect(transcribeAudio).not.toHaveBeenCalled();
  });
});
