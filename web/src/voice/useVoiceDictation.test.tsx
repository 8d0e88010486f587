import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { transcribeAudio } from '../foundation/ai/aiService';
import { SHORTCUT_EVENT } from '../foundation/globalShortcuts';
import { installFakeHost, type FakeCommand, type FakeHost } from '../testing/fakeHost';
import type { VoiceSegment } from './types';
import { useVoiceDictation, type FinalTextHandler } from './useVoiceDictation';
import { offersVoiceRetry, offersVoiceSettings } from './voiceErrors';

// The back end's transcription is scripted per request: each call waits until the test answers it.
vi.mock('../foundation/ai/aiService', () => ({ transcribeAudio: vi.fn() }));

interface Transcription {
  wav: string;
  signal?: AbortSignal;
  answer(text: string): void;
  fail(error: unknown): void;
}
let transcriptions: Transcription[];

let host: FakeHost;
let segments: Array<VoiceSegment | Promise<VoiceSegment>>;
let sampleCount: number;
let growing: boolean;
let stopAnswer: [string, number | null];
let toasts: Array<Record<string, unknown>>;
let errorLog: ReturnType<typeof vi.spyOn>;
const onToast = (event: Event) => toasts.push((event as CustomEvent).detail);

const NOT_READY: VoiceSegment = { ready: false, is_speech: false, end_offset: 0, rms: 0, wav_b64: '' };
const speech = (end: number, wav: string): VoiceSegment => ({ ready: true, is_speech: true, end_offset: end, rms: 0.1, wav_b64: wav });

function install(overrides: Record<string, FakeCommand> = {}) {
  host = installFakeHost({
    get_audio_devices: () => ['Built-in Mic', 'USB Mic'],
    check_text_field_focus: () => {
      throw 'check_text_field_focus is not available yet';
    },
    start_voice_recording: () => null,
    get_voice_next_segment: () => segments.shift() ?? NOT_READY,
    get_voice_recording_health: () => {
      if (growing) sampleCount += 4000;
      return { is_recording: true, sample_count: sampleCount, last_error: null };
    },
    stop_voice_recording: () => stopAnswer,
    cancel_voice_recording: () => null,
    'plugin:global-shortcut|is_registered': () => false,
    'plugin:global-shortcut|register': () => null,
    'plugin:global-shortcut|unregister': () => null,
    ...overrides,
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  // A build with a transcription service; the scripted transcriptions below stand for it.
  vi.stubEnv('VITE_API_BASE', 'https://ai.example/api');
  transcriptions = [];
  vi.mocked(transcribeAudio).mockImplementation(
    (wav: string, signal?: AbortSignal) =>
      new Promise<string>((resolve, reject) => {
        transcriptions.push({ wav, signal, answer: resolve, fail: reject });
        signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
      }),
  );
  segments = [];
  sampleCount = 0;
  growing = true;
  stopAnswer = ['', 0];
  toasts = [];
  window.addEventListener('pivra-toast', onToast);
  errorLog = vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  install();
});

afterEach(() => {
  window.removeEventListener('pivra-toast', onToast);
  host.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
});

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd);
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function mount(options: { enabled?: boolean; shortcut?: string; device?: string; onFinal?: FinalTextHandler } = {}) {
  const onFinal = options.onFinal ?? vi.fn();
  const hook = renderHook(
    (props: { enabled: boolean; shortcut: string; device: string }) =>
      useVoiceDictation(props.enabled, props.shortcut, props.device, onFinal),
    { initialProps: { enabled: options.enabled ?? true, shortcut: options.shortcut ?? 'Alt+V', device: options.device ?? 'default' } },
  );
  return { ...hook, onFinal };
}

async function startRecording(view: ReturnType<typeof mount>) {
  await act(() => view.result.current.handleVoiceStart());
  expect(view.result.current.isVoiceRecording).toBe(true);
}

const errorShown = (view: ReturnType<typeof mount>) => ({
  state: view.result.current.voiceProcessingState,
  kind: view.result.current.voiceErrorKind,
  title: view.result.current.voiceErrorTitle,
  message: view.result.current.voiceErrorMessage,
});

describe('start', () => {
  it('a focus test that is not available keeps the target, logs its line, and the recording starts', async () => {
    const view = mount();
    await startRecording(view);
    expect(view.result.current.voiceTarget).toBe('cursor');
    expect(errorLog).toHaveBeenCalledWith('Failed to check text field focus:', 'check_text_field_focus is not available yet');
    expect(calls('start_voice_recording')[0].args).toEqual({ deviceName: 'default' });
    expect(view.result.current.voiceProcessingState).toBe('none');
  });

  it('a text field without focus sends the text to a note', async () => {
    install({ check_text_field_focus: () => false });
    const view = mount();
    await startRecording(view);
    expect(view.result.current.voiceTarget).toBe('note');
  });

  it('an unplugged microphone: one warning, three rechecks 2 s apart, the error on the fourth without a second toast', async () => {
    const view = mount({ device: 'Headset' });
    await act(() => view.result.current.handleVoiceStart());
    expect(toasts).toEqual([
      {
        title: 'Microphone disconnected',
        message: '"Headset" isn\'t available right now. Reconnect it or pick another mic in Voice Settings.',
        type: 'warning',
        actionLabel: 'Open Voice Settings',
        actionEvent: 'pivra-open-voice-settings',
      },
    ]);
    for (let check = 2; check <= 4; check++) {
      await advance(1_999);
      expect(calls('get_audio_devices')).toHaveLength(check - 1);
      await advance(1);
      expect(calls('get_audio_devices')).toHaveLength(check);
    }
    expect(errorShown(view)).toEqual({
      state: 'error',
      kind: 'device-missing',
      title: 'Microphone disconnected',
      message: '"Headset" isn\'t available right now. Reconnect it or pick another mic in Voice Settings.',
    });
    expect(toasts).toHaveLength(1);
    await advance(10_000);
    expect(calls('get_audio_devices')).toHaveLength(4);
    expect(calls('start_voice_recording')).toHaveLength(0);
  });

  it('an unreadable device list is told in the sound server words', async () => {
    install({
      get_audio_devices: () => {
        throw 'Connection refused';
      },
    });
    const view = mount();
    await act(() => view.result.current.handleVoiceStart());
    expect(errorLog).toHaveBeenCalledWith('Failed to list audio devices:', 'Connection refused');
    expect(toasts[0].message).toBe(
      "Pivra couldn't read your audio devices. Start your sound server (PulseAudio or PipeWire), then try again.",
    );
  });

  it.each([
    ['VOICE_DEVICE_UNAVAILABLE: Microphone did not respond in time. Try again in a moment.', 'device-unavailable',
      'Microphone unavailable', 'Microphone did not respond in time. Try again in a moment.', 'Open Voice Settings',
      'pivra-open-voice-settings'],
    ['something odd', 'unknown', "Couldn't start recording", 'Something went wrong. Try again in a moment.',
      'Try again', 'pivra-voice-retry'],
  ])('a start error %j shows %s with its toast', async (error, kind, title, message, actionLabel, actionEvent) => {
    install({
      start_voice_recording: () => {
        throw error;
      },
    });
    const view = mount();
    await act(() => view.result.current.handleVoiceStart());
    expect(errorLog).toHaveBeenCalledWith('Failed to start voice recording:', error);
    expect(view.result.current.isVoiceRecording).toBe(false);
    expect(errorShown(view)).toEqual({ state: 'error', kind, title, message });
    expect(toasts).toEqual([{ title, message, type: 'error', actionLabel, actionEvent }]);
  });

  it('a build without a transcription service says so at once and records nothing, offering no retry', async () => {
    vi.stubEnv('VITE_API_BASE', '');
    vi.stubEnv('VITE_HOSTED_API_BASE', '');
    const view = mount();
    await act(() => view.result.current.handleVoiceStart());
    expect(errorShown(view)).toEqual({
      state: 'error',
      kind: 'no-service',
      title: '',
      message: 'No AI service is configured for this program.',
    });
    expect(view.result.current.isVoiceRecording).toBe(false);
    expect(host.calls.map((c) => c.cmd)).not.toContain('start_voice_recording');
    expect(calls('get_audio_devices')).toHaveLength(0);
    expect(toasts).toEqual([]);
    expect(offersVoiceRetry(view.result.current.voiceErrorKind)).toBe(false);
    expect(offersVoiceSettings(view.result.current.voiceErrorKind)).toBe(false);

    // Retry with no recording kept would start again: the same answer, still nothing recorded.
    await act(() => view.result.current.handleVoiceRetry());
    expect(errorShown(view).kind).toBe('no-service');
    expect(host.calls.map((c) => c.cmd)).not.toContain('start_voice_recording');
  });

  it('a second start while one is on its way is ignored', async () => {
    let release!: () => void;
    install({ start_voice_recording: () => new Promise<null>((resolve) => (release = () => resolve(null))) });
    const view = mount();
    let first!: Promise<void>;
    await act(async () => {
      first = view.result.current.handleVoiceStart();
      await view.result.current.handleVoiceStart();
    });
    await act(async () => {
      release();
      await first;
    });
    expect(calls('start_voice_recording')).toHaveLength(1);
  });
});

describe('live transcription', () => {
  it('segments finishing in reverse order show in cut order', async () => {
    const view = mount();
    await startRecording(view);
    segments.push(speech(20_000, 'WAV1'), speech(40_000, 'WAV2'));
    await advance(500);
    expect(transcriptions.map((t) => t.wav)).toEqual(['WAV1', 'WAV2']);
    expect(calls('get_voice_next_segment').map((c) => c.args)).toEqual([
      { offset: 0, flush: false },
      { offset: 20_000, flush: false },
    ]);
    await act(async () => transcriptions[1].answer(' second '));
    expect(view.result.current.voiceTranscript).toBe('');
    await act(async () => transcriptions[0].answer('first'));
    expect(view.result.current.voiceTranscript).toBe('first second');
  });

  it('with two transcriptions in flight no segment is asked for', async () => {
    const view = mount();
    await startRecording(view);
    segments.push(speech(20_000, 'WAV1'), speech(40_000, 'WAV2'));
    await advance(500);
    const asked = calls('get_voice_next_segment').length;
    await advance(1_000);
    expect(calls('get_voice_next_segment')).toHaveLength(asked);
    await act(async () => transcriptions[0].answer('one'));
    await advance(250);
    expect(calls('get_voice_next_segment')).toHaveLength(asked + 1);
  });

  it('a segment failing twice commits nothing and later ones go on; the hiccup toast shows once', async () => {
    const view = mount();
    await startRecording(view);
    segments.push(speech(20_000, 'WAV1'));
    await advance(250);
    await act(async () => transcriptions[0].fail(new Error('HTTP 502')));
    await advance(699);
    expect(transcriptions).toHaveLength(1);
    await advance(1);
    expect(transcriptions).toHaveLength(2);
    await act(async () => transcriptions[1].fail(new Error('HTTP 502')));
    expect(errorLog).toHaveBeenCalledWith('Live segment transcription failed:', new Error('HTTP 502'));
    expect(toasts).toEqual([
      {
        title: 'Live transcription hiccup',
        message: 'Some speech is transcribing slowly. Stopping will capture everything clearly.',
        type: 'warning',
      },
    ]);

    segments.push(speech(40_000, 'WAV2'));
    await advance(250);
    await act(async () => transcriptions[2].answer('later'));
    expect(view.result.current.voiceTranscript).toBe('later');
    segments.push(speech(60_000, 'WAV3'));
    await advance(250);
    await act(async () => transcriptions[3].fail(new Error('x')));
    await advance(700);
    await act(async () => transcriptions[4].fail(new Error('x')));
    expect(toasts).toHaveLength(1);
  });

  it('overlapping polls with the same offset take the segment once', async () => {
    let answerSlowPoll!: (segment: VoiceSegment) => void;
    let first = true;
    install({
      get_voice_next_segment: () => {
        if (!first) return speech(20_000, 'WAV1');
        first = false;
        return new Promise<VoiceSegment>((resolve) => (answerSlowPoll = resolve));
      },
    });
    const view = mount();
    await startRecording(view);
    await advance(500); // the first poll's round trip outlasts the interval
    expect(calls('get_voice_next_segment').map((c) => c.args)).toEqual([
      { offset: 0, flush: false },
      { offset: 0, flush: false },
    ]);
    await act(async () => answerSlowPoll(speech(20_000, 'WAV1')));
    expect(transcriptions.map((t) => t.wav)).toEqual(['WAV1']);
  });

  it('while paused nothing is asked, so a long pause is no dead microphone', async () => {
    const view = mount();
    await startRecording(view);
    act(() => view.result.current.setIsVoicePaused(true));
    growing = false;
    const before = host.calls.length;
    await advance(30_000);
    expect(host.calls.length).toBe(before);
    expect(view.result.current.isVoiceRecording).toBe(true);
  });

  it('cancel during a live transcription leaves the transcript empty', async () => {
    const view = mount();
    await startRecording(view);
    segments.push(speech(20_000, 'WAV1'));
    await advance(250);
    const pending = transcriptions[0];
    await act(() => view.result.current.handleVoiceCancel());
    await act(async () => pending.answer('too late'));
    expect(view.result.current.voiceTranscript).toBe('');
    expect(pending.signal?.aborted).toBe(true);
    expect(calls('cancel_voice_recording')).toHaveLength(1);
    expect(view.result.current.isVoiceRecording).toBe(false);
  });
});

describe('dead microphone', () => {
  it('8 unchanged health counts stop the recording and keep its audio; Retry sends it', async () => {
    const view = mount();
    await startRecording(view);
    growing = false;
    sampleCount = 64_000;
    stopAnswer = ['KEPT-WAV', 0.05];
    await advance(250 * 4 * 8); // the first check sees a new count, then 8 unchanged
    expect(view.result.current.isVoiceRecording).toBe(true);
    await advance(250 * 4);
    expect(view.result.current.isVoiceRecording).toBe(false);
    expect(calls('stop_voice_recording')).toHaveLength(1);
    expect(calls('cancel_voice_recording')).toHaveLength(0);
    expect(errorShown(view)).toEqual({
      state: 'error',
      kind: 'device-unavailable',
      title: 'Microphone stopped responding',
      message: 'Your microphone stopped sending audio. Check it and try again.',
    });
    expect(view.result.current.lastAudioBase64).toBe('KEPT-WAV');
    expect(toasts).toEqual([]);

    await act(async () => {
      void view.result.current.handleVoiceRetry();
    });
    expect(transcriptions.map((t) => t.wav)).toEqual(['KEPT-WAV']);
    await act(async () => transcriptions[0].answer('what was said'));
    expect(view.onFinal).toHaveBeenCalledWith('what was said', 'cursor');
  });

  it.each([
    ['Audio stream error: Entity killed', 'Microphone stopped responding'],
    ['VOICE_DEVICE_UNAVAILABLE: The microphone went away', 'Microphone unavailable'],
  ])('a recorded error %j shows %s', async (lastError, title) => {
    install({
      get_voice_recording_health: () => ({ is_recording: true, sample_count: 100, last_error: lastError }),
    });
    const view = mount();
    await startRecording(view);
    await advance(250 * 4 * 9);
    expect(view.result.current.voiceErrorTitle).toBe(title);
  });
});

describe('stop', () => {
  async function recordWithLiveText(view: ReturnType<typeof mount>, text: string) {
    await startRecording(view);
    segments.push(speech(20_000, 'SEG'));
    await advance(250);
    await act(async () => transcriptions[0].answer(text));
  }

  it('an empty final transcript delivers the live text, shown for 3 s', async () => {
    const view = mount();
    await recordWithLiveText(view, 'live words');
    stopAnswer = ['WHOLE', 0.1];
    await act(async () => {
      void view.result.current.handleVoiceStop('note');
    });
    expect(view.result.current.voiceProcessingState).toBe('cloud');
    await act(async () => transcriptions[1].answer('  '));
    expect(view.onFinal).toHaveBeenCalledWith('live words', 'note');
    expect(view.result.current.voiceProcessingState).toBe('none');
    expect(view.result.current.voiceTranscript).toBe('live words');
    await advance(3_000);
    expect(view.result.current.voiceTranscript).toBe('');
  });

  it('the final transcript wins over the live text', async () => {
    const view = mount();
    await recordWithLiveText(view, 'live words');
    stopAnswer = ['WHOLE', 0.1];
    await act(async () => {
      void view.result.current.handleVoiceStop('cursor');
    });
    await act(async () => transcriptions[1].answer(' all the words '));
    expect(view.onFinal).toHaveBeenCalledWith('all the words', 'cursor');
  });

  it('nothing recorded shows "No voice detected"', async () => {
    const view = mount();
    await startRecording(view);
    await act(() => view.result.current.handleVoiceStop('cursor'));
    expect(errorShown(view)).toEqual({
      state: 'error',
      kind: 'no-audio',
      title: 'No voice detected',
      message: 'Nothing was captured. Check your mic and try again.',
    });
  });

  it('speech sent but no words shows "No speech recognised"', async () => {
    const view = mount();
    await recordWithLiveText(view, '');
    await act(() => view.result.current.handleVoiceStop('cursor'));
    expect(view.result.current.voiceErrorTitle).toBe('No speech recognised');
  });

  it('two failures deliver the live text', async () => {
    const view = mount();
    await recordWithLiveText(view, 'live words');
    stopAnswer = ['WHOLE', 0.1];
    await act(async () => {
      void view.result.current.handleVoiceStop('cursor');
    });
    await act(async () => transcriptions[1].fail(new Error('HTTP 500')));
    await advance(800);
    await act(async () => transcriptions[2].fail(new Error('HTTP 500')));
    expect(errorLog).toHaveBeenCalledWith('Failed to process voice recording:', new Error('HTTP 500'));
    expect(view.onFinal).toHaveBeenCalledWith('live words', 'cursor');
  });

  it('two failures without live text keep the WAV; Retry tries once', async () => {
    const view = mount();
    await startRecording(view);
    stopAnswer = ['WHOLE', 0.1];
    await act(async () => {
      void view.result.current.handleVoiceStop('cursor');
    });
    await act(async () => transcriptions[0].fail(new Error('HTTP 500')));
    await advance(799);
    expect(transcriptions).toHaveLength(1);
    await advance(1);
    await act(async () => transcriptions[1].fail(new Error('HTTP 500')));
    expect(errorShown(view)).toEqual({
      state: 'error',
      kind: 'transcription',
      title: 'Transcription failed',
      message: 'Your recording is safe. Retry to transcribe it again.',
    });
    expect(view.result.current.lastAudioBase64).toBe('WHOLE');

    await act(async () => {
      void view.result.current.handleVoiceRetry();
    });
    expect(view.result.current.voiceProcessingState).toBe('cloud');
    await act(async () => transcriptions[2].fail(new Error('HTTP 503')));
    await advance(5_000);
    expect(transcriptions.map((t) => t.wav)).toEqual(['WHOLE', 'WHOLE', 'WHOLE']);
    expect(errorLog).toHaveBeenCalledWith('Voice retry failed:', new Error('HTTP 503'));
    expect(view.result.current.voiceErrorTitle).toBe('Transcription failed');
  });

  it('a back end that never answers is given up after 60 s plus 10 s a minute, twice, as a failure', async () => {
    const view = mount();
    await startRecording(view);
    // A WAV of just under two minutes: the header and 1,919,998 samples, as Base64.
    const twoMinutes = 'A'.repeat(((68 + 1_919_998 * 4) / 3) * 4);
    stopAnswer = [twoMinutes, 0.1];
    await act(async () => {
      void view.result.current.handleVoiceStop('cursor');
    });
    await advance(79_999);
    expect(transcriptions[0].signal?.aborted).toBe(false);
    await advance(1);
    expect(transcriptions[0].signal?.aborted).toBe(true);
    await advance(800);
    expect(transcriptions).toHaveLength(2);
    await advance(80_000);
    expect(view.result.current.voiceErrorTitle).toBe('Transcription failed');
    expect(view.result.current.lastAudioBase64).toBe(twoMinutes);

    // Retry is limited the same way.
    await act(async () => {
      void view.result.current.handleVoiceRetry();
    });
    expect(view.result.current.voiceProcessingState).toBe('cloud');
    await advance(80_000);
    expect(view.result.current.voiceProcessingState).toBe('error');
  });

  it('a failed stop shows its outcome', async () => {
    install({
      stop_voice_recording: () => {
        throw 'stop failed';
      },
    });
    const view = mount();
    await startRecording(view);
    await act(() => view.result.current.handleVoiceStop('cursor'));
    expect(errorLog).toHaveBeenCalledWith('Failed to stop voice recording:', 'stop failed');
    expect(view.result.current.voiceErrorTitle).toBe('No voice detected');
  });

  it('start while recording stops with the recording target', async () => {
    install({ check_text_field_focus: () => false });
    const view = mount();
    await startRecording(view);
    await act(() => view.result.current.handleVoiceStart());
    expect(calls('stop_voice_recording')).toHaveLength(1);
  });
});

describe('unmount', () => {
  it('cancels a running recording and drops what comes back', async () => {
    const view = mount();
    await startRecording(view);
    segments.push(speech(20_000, 'SEG'));
    await advance(250);
    view.unmount();
    expect(transcriptions[0].signal?.aborted).toBe(true);
    await advance(0);
    expect(calls('cancel_voice_recording')).toHaveLength(1);
  });
});

describe('shortcut', () => {
  const key = (init: KeyboardEventInit, target: EventTarget = window) =>
    target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));

  it('the global press and Alt+V share the 600 ms; releases are ignored', async () => {
    const view = mount();
    await advance(0);
    expect(calls('plugin:global-shortcut|register').map((c) => c.args)).toEqual([{ shortcuts: ['Alt+V'] }]);
    const starts = () => calls('get_audio_devices').length;

    await act(async () => host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+V', state: 'Pressed' }));
    expect(starts()).toBe(1);
    await advance(599);
    await act(async () => key({ key: 'v', altKey: true }));
    expect(starts()).toBe(1);
    await advance(1);
    await act(async () => host.emit(SHORTCUT_EVENT, { shortcut: 'Alt+V', state: 'Released' }));
    expect(starts()).toBe(1);
    await act(async () => key({ key: 'V', altKey: true }));
    // The second action stops the recording the first started.
    expect(starts()).toBe(1);
    expect(calls('stop_voice_recording')).toHaveLength(1);
    view.unmount();
  });

  it('with dictation off nothing is registered, and Alt+V on the page still starts', async () => {
    mount({ enabled: false });
    await advance(0);
    expect(calls('plugin:global-shortcut|register')).toHaveLength(0);
    await act(async () => key({ key: 'v', altKey: true }));
    expect(calls('get_audio_devices')).toHaveLength(1);
    const input = document.createElement('input');
    document.body.append(input);
    await advance(1_000);
    await act(async () => key({ key: 'v', altKey: true }, input));
    expect(calls('get_audio_devices')).toHaveLength(1);
    input.remove();
  });

  it('an unusable shortcut is skipped with its line', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    mount({ shortcut: 'V' });
    await advance(0);
    expect(warn).toHaveBeenCalledWith('Skipping invalid voice shortcut:', 'V');
    expect(calls('plugin:global-shortcut|register')).toHaveLength(0);
  });

  it('a run ended while it registers leaves nothing registered', async () => {
    const registered = new Set<string>();
    let finishRegister!: () => void;
    install({
      'plugin:global-shortcut|is_registered': () => false,
      'plugin:global-shortcut|register': ({ shortcuts }) =>
        new Promise<null>((resolve) => {
          finishRegister = () => {
            for (const s of shortcuts as string[]) registered.add(s);
            resolve(null);
          };
        }),
      'plugin:global-shortcut|unregister': ({ shortcuts }) => {
        for (const s of shortcuts as string[]) registered.delete(s);
        return null;
      },
    });
    const view = mount();
    await advance(0);
    view.rerender({ enabled: false, shortcut: 'Alt+V', device: 'default' });
    await act(async () => finishRegister());
    await advance(0);
    expect(registered.size).toBe(0);
  });
});
