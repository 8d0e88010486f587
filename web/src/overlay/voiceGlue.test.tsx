import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActiveContext } from '../bridge';
import { transcribeAudio } from '../foundation/ai/aiService';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { useOverlayVoice, type OverlayVoiceOptions } from './voiceGlue';

vi.mock('../foundation/ai/aiService', () => ({ transcribeAudio: vi.fn() }));

const context = (process: string, title: string, pid: number): ActiveContext => ({
  process,
  title,
  pid,
  x: 0,
  y: 0,
  width: 800,
  height: 600,
  is_minimized: false,
});
const EDITOR = context('gedit', 'notes.txt - gedit', 7);
const OVERLAY = context('pivra', '', 1);

let host: FakeHost;
let fieldFocused: boolean;
let transcript: () => Promise<string>;

beforeEach(() => {
  // A build with an AI service: dictation records and transcribes.
  vi.stubEnv('VITE_API_BASE', 'https://ai.example/api');
  vi.useFakeTimers({ now: 1_000_000 });
  fieldFocused = true;
  transcript = async () => 'hello world';
  vi.mocked(transcribeAudio).mockImplementation(() => transcript());
  host = installFakeHost({
    get_audio_devices: () => ['Built-in Mic'],
    check_text_field_focus: () => fieldFocused,
    start_voice_recording: () => null,
    get_voice_next_segment: () => ({ ready: false, is_speech: false, end_offset: 0, rms: 0, wav_b64: '' }),
    get_voice_recording_health: () => ({ is_recording: true, sample_count: 1, last_error: null }),
    stop_voice_recording: () => ['UklGRg==', 0.1],
    cancel_voice_recording: () => null,
    get_open_windows: () => [{ process: 'gedit', title: 'notes.txt - gedit', pid: 7, hwnd: 70, path: '/usr/bin/gedit' }],
    focus_window: () => null,
    type_text_at_cursor: () => null,
    pause_voice_recording: () => null,
    resume_voice_recording: () => null,
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
});

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd);
const settle = () => act(() => vi.advanceTimersByTimeAsync(1_000));

function mount(activeContext: ActiveContext | null = EDITOR) {
  const notes = new Map<string, string>();
  const options: OverlayVoiceOptions = {
    voiceEnabled: true,
    voiceShortcut: 'Alt+V',
    voiceInputDevice: 'default',
    activeContext,
    createNote: vi.fn((content: string) => {
      const id = `note-${notes.size + 1}`;
      notes.set(id, content);
      return id;
    }),
    updateNoteContent: vi.fn((id: string, content: string) => void notes.set(id, content)),
    openDashboard: vi.fn(),
    showGuideOrb: true,
  };
  const view = renderHook((props: OverlayVoiceOptions) => useOverlayVoice(props), { initialProps: options });
  const setContext = (next: ActiveContext | null) => view.rerender({ ...options, activeContext: next });
  return { view, notes, options, setContext };
}

/** The dictation shortcut as the page hears it. */
async function pressAltV() {
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'v', altKey: true }));
  });
  await settle();
  await act(() => vi.advanceTimersByTimeAsync(600));
}

describe("a note's own dictation", () => {
  it('takes the text of the recording it started, even with a field focused', async () => {
    const { view } = mount();
    const receive = vi.fn();
    await act(async () => view.result.current.noteDictation.start(receive));
    await settle();
    expect(view.result.current.noteDictation.isRecording).toBe(true);
    await act(async () => view.result.current.noteDictation.stop());
    await settle();
    expect(receive).toHaveBeenCalledWith('hello world');
    expect(calls('type_text_at_cursor')).toHaveLength(0);
  });

  it('cancelled on the display, it does not take the next dictation started with the shortcut', async () => {
    const { view } = mount();
    const receive = vi.fn();
    await act(async () => view.result.current.noteDictation.start(receive));
    await settle();
    await act(async () => view.result.current.hud.onCancel());
    await settle();

    await pressAltV();
    expect(view.result.current.dictation.isVoiceRecording).toBe(true);
    await pressAltV();
    await settle();
    expect(receive).not.toHaveBeenCalled();
    expect(calls('type_text_at_cursor').map((c) => c.args)).toEqual([{ text: 'hello world' }]);
  });

  it('stopped with the shortcut, or retried after a failure, it still reaches the note', async () => {
    const { view } = mount();
    const receive = vi.fn();
    await act(async () => view.result.current.noteDictation.start(receive));
    await settle();
    await pressAltV();
    expect(receive).toHaveBeenCalledWith('hello world');

    transcript = async () => {
      throw new Error('back end down');
    };
    const again = vi.fn();
    await act(async () => view.result.current.noteDictation.start(again));
    await settle();
    await act(async () => view.result.current.noteDictation.stop());
    await settle();
    expect(view.result.current.dictation.voiceErrorTitle).toBe('Transcription failed');
    transcript = async () => 'second try';
    await act(async () => void window.dispatchEvent(new CustomEvent('pivra-voice-retry', { detail: { id: 't' } })));
    await settle();
    expect(again).toHaveBeenCalledWith('second try');
    expect(calls('type_text_at_cursor')).toHaveLength(0);
  });
});

describe('the window dictated for', () => {
  it('is the one in front when the recording starts; the overlay coming forward does not replace it', async () => {
    const { view, setContext } = mount(EDITOR);
    await pressAltV();
    setContext(OVERLAY);
    await act(async () => view.result.current.hud.onStop());
    await settle();
    expect(calls('focus_window').map((c) => c.args)).toEqual([{ pid: 7 }]);
    expect(calls('type_text_at_cursor').map((c) => c.args)).toEqual([{ text: 'hello world' }]);
  });

  it('without a text field the text goes into a note, escaped', async () => {
    fieldFocused = false;
    transcript = async () => 'a <b> & c';
    const { view, notes } = mount(EDITOR);
    await pressAltV();
    expect(view.result.current.dictation.voiceTarget).toBe('note');
    await pressAltV();
    await settle();
    expect([...notes]).toEqual([['note-1', 'a &lt;b&gt; &amp; c']]);
  });
});

describe('status display', () => {
  it('busy from the start until the delivered text has gone', async () => {
    const { view } = mount();
    expect(view.result.current.voiceBusy).toBe(false);
    await pressAltV();
    expect(view.result.current.voiceBusy).toBe(true);
    await pressAltV();
    await settle();
    expect(view.result.current.hud.transcript).toBe('hello world');
    expect(view.result.current.voiceBusy).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(view.result.current.voiceBusy).toBe(false);
  });

  it('pause and resume set the flag first and tell the recorder', async () => {
    const { view } = mount();
    await pressAltV();
    await act(async () => view.result.current.hud.onPause());
    expect(view.result.current.hud.isPaused).toBe(true);
    await act(async () => view.result.current.hud.onResume());
    expect(view.result.current.hud.isPaused).toBe(false);
    expect(host.calls.map((c) => c.cmd).filter((cmd) => cmd.endsWith('_voice_recording'))).toEqual([
      'start_voice_recording',
      'pause_voice_recording',
      'resume_voice_recording',
    ]);
  });

  it('the settings action opens the dashboard and asks for the voice settings', async () => {
    host.uninstall();
    host = installFakeHost({ get_audio_devices: () => [] });
    const { view, options } = mount();
    expect(view.result.current.hud.onOpenSettings).toBeUndefined();
    for (let check = 0; check < 4; check++) {
      await act(async () => void view.result.current.dictation.handleVoiceStart());
      await act(() => vi.advanceTimersByTimeAsync(2_000));
    }
    expect(view.result.current.dictation.voiceErrorKind).toBe('no-device');
    const asked = vi.fn();
    window.addEventListener('pivra-open-voice-settings', asked);
    await act(async () => view.result.current.hud.onOpenSettings?.());
    window.removeEventListener('pivra-open-voice-settings', asked);
    expect(options.openDashboard).toHaveBeenCalledTimes(1);
    expect(asked).toHaveBeenCalledTimes(1);
  });
});
