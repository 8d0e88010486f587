import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeNative, isNativeShell } from '../bridge';
import { transcribeAudio } from '../foundation/ai/aiService';
import { isAiServiceConfigured } from '../foundation/api/apiBase';
import { isAbortError } from '../foundation/api/latestRequest';
import { isTextEntry, startShortcutRun } from '../foundation/globalShortcuts';
import { sendWindowEvent, type ToastDetail } from '../foundation/storage';
import { matchesShortcutEvent } from '../foundation/utils';
import { SegmentCommitBuffer } from './SegmentCommitBuffer';
import type { RecordingResult, VoiceHealth, VoiceProcessingState, VoiceSegment, VoiceTarget } from './types';
import {
  classifyDevicePrecheck,
  classifyStartError,
  classifyVoiceResult,
  errorText,
  MICROPHONE_STOPPED,
  NO_TRANSCRIPTION_SERVICE,
  type VoiceErrorInfo,
  type VoiceErrorKind,
} from './voiceErrors';

export const VOICE_POLL_MS = 250;
export const MAX_LIVE_IN_FLIGHT = 2;
export const HEALTH_EVERY_POLLS = 4;
export const DEAD_MICROPHONE_CHECKS = 8;
export const DEVICE_RECHECKS = 3;
export const DEVICE_RECHECK_MS = 2_000;
export const LIVE_RETRY_MS = 700;
export const FINAL_RETRY_MS = 800;
export const FINAL_TEXT_SHOWN_MS = 3_000;
export const VOICE_SHORTCUT_LEAST_MS = 600;
/** A transcription that has not answered by then is given up as failed: 60 s, and 10 s per minute of audio. */
export const TRANSCRIPTION_BASE_LIMIT_MS = 60_000;
export const TRANSCRIPTION_LIMIT_PER_AUDIO_MINUTE_MS = 10_000;

const WAV_HEADER_BYTES = 68;
const SAMPLES_PER_SECOND = 16_000;

/** How long a transcription of this WAV may take before it counts as failed. */
export function transcriptionLimitMs(wavBase64: string): number {
  const padding = wavBase64.endsWith('==') ? 2 : wavBase64.endsWith('=') ? 1 : 0;
  const bytes = (wavBase64.length / 4) * 3 - padding;
  const samples = Math.max(0, (bytes - WAV_HEADER_BYTES) / 4);
  const minutes = samples / SAMPLES_PER_SECOND / 60;
  return Math.ceil(TRANSCRIPTION_BASE_LIMIT_MS + TRANSCRIPTION_LIMIT_PER_AUDIO_MINUTE_MS * minutes);
}

class TranscriptionTimeout extends Error {
  constructor(limitMs: number) {
    super(`Transcription did not answer within ${Math.round(limitMs / 1000)} s`);
    this.name = 'TranscriptionTimeout';
  }
}

export type FinalTextHandler = (text: string, target: VoiceTarget) => void | Promise<void>;

export interface VoiceDictation {
  isVoiceRecording: boolean;
  isVoicePaused: boolean;
  voiceProcessingState: VoiceProcessingState;
  voiceTranscript: string;
  voiceErrorKind: VoiceErrorKind | null;
  voiceErrorTitle: string;
  voiceErrorMessage: string;
  voiceTarget: VoiceTarget;
  lastAudioBase64: string;
  handleVoiceStart: () => Promise<void>;
  handleVoiceStop: (target: VoiceTarget) => Promise<void>;
  handleVoiceCancel: () => Promise<void>;
  handleVoiceRetry: () => Promise<void>;
  setIsVoicePaused: (paused: boolean) => void;
}

const OPEN_VOICE_SETTINGS = { actionLabel: 'Open Voice Settings', actionEvent: 'pivra-open-voice-settings' } as const;

const toast = (detail: ToastDetail) => sendWindowEvent('pivra-toast', detail);
const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** What lives outside rendering: read and written by the asynchronous steps as they go. */
interface Working {
  /** Every phase that makes older results stale adds 1; a result of an older phase is dropped. */
  generation: number;
  recording: boolean;
  paused: boolean;
  liveOffset: number;
  nextSegmentIndex: number;
  inFlight: number;
  liveControllers: Set<AbortController>;
  speechSent: boolean;
  hiccupShown: boolean;
  pollCount: number;
  lastSampleCount: number;
  unchangedCount: number;
  deviceAttempts: number;
  deviceWarningShown: boolean;
  recheckTimer: ReturnType<typeof setTimeout> | null;
  clearTextTimer: ReturnType<typeof setTimeout> | null;
  startInProgress: boolean;
  finalController: AbortController | null;
  target: VoiceTarget;
  lastAudio: string;
  lastShortcutAt: number;
}

/**
 * The page's dictation: checks the microphone, starts the recorder, transcribes the speech
 * segments while the user talks, watches the microphone, and on stop transcribes the whole
 * recording once more and hands the text to `onFinalText` with where it is meant to go.
 */
export function useVoiceDictation(
  voiceEnabled: boolean,
  voiceShortcut: string,
  voiceInputDevice: string,
  onFinalText: FinalTextHandler,
): VoiceDictation {
  const [isVoiceRecording, setIsVoiceRecording] = useState(false);
  const [isVoicePaused, setPausedState] = useState(false);
  const [voiceProcessingState, setVoiceProcessingState] = useState<VoiceProcessingState>('none');
  const [voiceTranscript, setVoiceTranscript] = useState('');
  const [voiceErrorKind, setVoiceErrorKind] = useState<VoiceErrorKind | null>(null);
  const [voiceErrorTitle, setVoiceErrorTitle] = useState('');
  const [voiceErrorMessage, setVoiceErrorMessage] = useState('');
  const [voiceTarget, setVoiceTarget] = useState<VoiceTarget>('cursor');
  const [lastAudioBase64, setLastAudioState] = useState('');

  const latest = useRef({ voiceInputDevice, onFinalText });
  useEffect(() => {
    latest.current = { voiceInputDevice, onFinalText };
  });

  const [commits] = useState(() => new SegmentCommitBuffer());
  const [w] = useState<Working>(() => ({
    generation: 0,
    recording: false,
    paused: false,
    liveOffset: 0,
    nextSegmentIndex: 0,
    inFlight: 0,
    liveControllers: new Set(),
    speechSent: false,
    hiccupShown: false,
    pollCount: 0,
    lastSampleCount: 0,
    unchangedCount: 0,
    deviceAttempts: 0,
    deviceWarningShown: false,
    recheckTimer: null,
    clearTextTimer: null,
    startInProgress: false,
    finalController: null,
    target: 'cursor',
    lastAudio: '',
    lastShortcutAt: 0,
  }));

  // Each step below reads the working values and the latest settings, never a rendering's
  // copies, so the handlers stay the same functions for the life of the page.
  const [actions] = useState(() => {
    const setRecording = (value: boolean) => {
      w.recording = value;
      setIsVoiceRecording(value);
    };
    const setPaused = (value: boolean) => {
      w.paused = value;
      setPausedState(value);
    };
    const setLastAudio = (wav: string) => {
      w.lastAudio = wav;
      setLastAudioState(wav);
    };
    const setTarget = (target: VoiceTarget) => {
      w.target = target;
      setVoiceTarget(target);
    };
    const clearError = () => {
      setVoiceErrorKind(null);
      setVoiceErrorTitle('');
      setVoiceErrorMessage('');
    };
    const showError = (info: VoiceErrorInfo) => {
      setVoiceErrorKind(info.kind);
      setVoiceErrorTitle(info.title);
      setVoiceErrorMessage(info.message);
      setVoiceProcessingState('error');
    };
    const clearRecheck = () => {
      if (w.recheckTimer !== null) clearTimeout(w.recheckTimer);
      w.recheckTimer = null;
    };
    const clearShownText = () => {
      if (w.clearTextTimer !== null) clearTimeout(w.clearTextTimer);
      w.clearTextTimer = null;
    };
    const abortLive = () => {
      for (const controller of w.liveControllers) controller.abort();
      w.liveControllers.clear();
    };
    const renewFinalController = () => {
      w.finalController?.abort();
      w.finalController = new AbortController();
      return w.finalController;
    };
    const resetLive = () => {
      abortLive();
      w.inFlight = 0;
      w.liveOffset = 0;
      w.nextSegmentIndex = 0;
      commits.reset();
      w.speechSent = false;
      w.hiccupShown = false;
      w.unchangedCount = 0;
      w.lastSampleCount = 0;
      w.pollCount = 0;
    };

    const deliver = (text: string, target: VoiceTarget): boolean => {
      const trimmed = text.trim();
      if (!trimmed) return false;
      clearShownText();
      setVoiceTranscript(trimmed);
      void Promise.resolve()
        .then(() => latest.current.onFinalText(trimmed, target))
        .catch((error) => console.error('Failed to deliver dictated text:', error));
      setVoiceProcessingState('none');
      w.clearTextTimer = setTimeout(() => {
        w.clearTextTimer = null;
        setVoiceTranscript('');
      }, FINAL_TEXT_SHOWN_MS);
      return true;
    };

    // One attempt under the phase's controller, given up as a failure (not an abort) when the
    // back end has not answered within the recording's limit.
    const transcribeWithin = async (wav: string, phase: AbortController): Promise<string> => {
      const attempt = new AbortController();
      const onPhaseAbort = () => attempt.abort();
      phase.signal.addEventListener('abort', onPhaseAbort);
      if (phase.signal.aborted) attempt.abort();
      const limitMs = transcriptionLimitMs(wav);
      let timedOut = false;
      const timer = setTimeout(() => {
        timedOut = true;
        attempt.abort();
      }, limitMs);
      try {
        return await transcribeAudio(wav, attempt.signal);
      } catch (error) {
        if (timedOut && !phase.signal.aborted) throw new TranscriptionTimeout(limitMs);
        throw error;
      } finally {
        clearTimeout(timer);
        phase.signal.removeEventListener('abort', onPhaseAbort);
      }
    };

    const transcribeLive = (wav: string) => {
      const index = w.nextSegmentIndex;
      w.nextSegmentIndex += 1;
      w.inFlight += 1;
      const controller = new AbortController();
      w.liveControllers.add(controller);
      const generation = w.generation;
      const commit = (text: string) => setVoiceTranscript(commits.commit(index, text));
      void (async () => {
        try {
          let text: string;
          try {
            text = await transcribeAudio(wav, controller.signal);
          } catch (first) {
            if (isAbortError(first, controller.signal) || generation !== w.generation) return;
            await pause(LIVE_RETRY_MS);
            if (controller.signal.aborted || generation !== w.generation) return;
            try {
              text = await transcribeAudio(wav, controller.signal);
            } catch (second) {
              if (isAbortError(second, controller.signal) || generation !== w.generation) return;
              console.error('Live segment transcription failed:', second);
              commit('');
              if (!w.hiccupShown) {
                w.hiccupShown = true;
                toast({
                  title: 'Live transcription hiccup',
                  message: 'Some speech is transcribing slowly. Stopping will capture everything clearly.',
                  type: 'warning',
                });
              }
              return;
            }
          }
          if (generation !== w.generation) return;
          commit(text || '');
        } finally {
          w.inFlight = Math.max(0, w.inFlight - 1);
          w.liveControllers.delete(controller);
        }
      })();
    };

    // The microphone delivered nothing for 8 health checks. The recording is stopped, not
    // cancelled, so what it holds is kept for Retry.
    const handleDeadMicrophone = async () => {
      w.unchangedCount = 0;
      w.generation += 1;
      const generation = w.generation;
      abortLive();
      setRecording(false);
      setPaused(false);
      let lastError: string | null = null;
      try {
        const health = await invokeNative<VoiceHealth>('get_voice_recording_health');
        lastError = health?.last_error ?? null;
      } catch {
        // Without the health there is no recorded error to show.
      }
      try {
        const result = await invokeNative<RecordingResult>('stop_voice_recording');
        if (generation === w.generation) setLastAudio(result?.[0] ?? '');
      } catch (error) {
        console.error('Failed to stop dead voice capture:', error);
      }
      if (generation !== w.generation) return;
      // Only the recorder's own codes name a start problem; a stream failure is the microphone
      // stopping during a recording that ran.
      showError(
        lastError && lastError.includes('VOICE_')
          ? classifyStartError(lastError, latest.current.voiceInputDevice)
          : MICROPHONE_STOPPED,
      );
    };

    const poll = async () => {
      if (!w.recording || w.paused) return;
      const generation = w.generation;
      w.pollCount += 1;
      if (w.pollCount % HEALTH_EVERY_POLLS === 0) {
        try {
          const health = await invokeNative<VoiceHealth>('get_voice_recording_health');
          if (generation !== w.generation) return;
          if (health.sample_count === w.lastSampleCount) {
            w.unchangedCount += 1;
          } else {
            w.unchangedCount = 0;
            w.lastSampleCount = health.sample_count;
          }
          if (!w.paused && w.unchangedCount >= DEAD_MICROPHONE_CHECKS) {
            void handleDeadMicrophone();
            return;
          }
        } catch {
          // A missed health check is no sign of a dead microphone.
        }
      }
      if (w.inFlight >= MAX_LIVE_IN_FLIGHT) return;
      const askedOffset = w.liveOffset;
      try {
        const segment = await invokeNative<VoiceSegment>('get_voice_next_segment', {
          offset: askedOffset,
          flush: false,
        });
        if (generation !== w.generation || !segment?.ready || segment.end_offset < w.liveOffset) return;
        // Polls overlap when a round trip outlasts the interval: only the first answer for an
        // offset is taken, or the same segment would be transcribed twice.
        if (w.liveOffset !== askedOffset) return;
        w.liveOffset = segment.end_offset;
        if (!segment.is_speech || !segment.wav_b64) return;
        w.speechSent = true;
        transcribeLive(segment.wav_b64);
      } catch (error) {
        if (generation === w.generation) console.error('Voice segment poll failed:', error);
      }
    };

    const handleVoiceStop = async (target: VoiceTarget) => {
      setRecording(false);
      setPaused(false);
      setVoiceProcessingState('cloud');
      clearError();
      w.generation += 1;
      const generation = w.generation;
      abortLive();
      const controller = renewFinalController();

      let result: RecordingResult;
      try {
        result = await invokeNative<RecordingResult>('stop_voice_recording');
      } catch (error) {
        if (generation !== w.generation) return;
        console.error('Failed to stop voice recording:', error);
        showError(classifyVoiceResult({ capturedAudio: w.speechSent, apiError: errorText(error) }));
        return;
      }
      if (generation !== w.generation) return;
      const wav = result?.[0] ?? '';
      setLastAudio(wav);
      const captured = w.speechSent || wav !== '';
      const liveText = commits.text().trim();

      if (!wav) {
        if (!deliver(liveText, target)) showError(classifyVoiceResult({ capturedAudio: captured }));
        return;
      }
      let text: string;
      try {
        try {
          text = await transcribeWithin(wav, controller);
        } catch (first) {
          if (isAbortError(first, controller.signal) || generation !== w.generation) throw first;
          await pause(FINAL_RETRY_MS);
          if (generation !== w.generation) return;
          text = await transcribeWithin(wav, controller);
        }
      } catch (error) {
        if (generation !== w.generation) return;
        console.error('Failed to process voice recording:', error);
        if (!deliver(liveText, target)) {
          const aborted = isAbortError(error, controller.signal);
          showError(classifyVoiceResult({ capturedAudio: captured, apiError: aborted ? null : errorText(error) }));
        }
        return;
      }
      if (generation !== w.generation) return;
      if (!deliver(text, target) && !deliver(liveText, target)) {
        showError(classifyVoiceResult({ capturedAudio: captured }));
      }
    };

    const handleVoiceStart = async (): Promise<void> => {
      if (w.recording) {
        await handleVoiceStop(w.target);
        return;
      }
      if (w.startInProgress) return;
      if (!isAiServiceConfigured()) {
        clearRecheck();
        showError(NO_TRANSCRIPTION_SERVICE);
        return;
      }
      w.startInProgress = true;
      try {
        const device = latest.current.voiceInputDevice;
        let devices: unknown = [];
        let unreadable = false;
        try {
          devices = await invokeNative<string[]>('get_audio_devices');
        } catch (error) {
          console.error('Failed to list audio devices:', error);
          unreadable = true;
        }
        const problem = classifyDevicePrecheck(device, devices, unreadable);
        if (problem) {
          if (!w.deviceWarningShown) {
            toast({ title: problem.title, message: problem.message, type: 'warning', ...OPEN_VOICE_SETTINGS });
            w.deviceWarningShown = true;
          }
          if (w.deviceAttempts >= DEVICE_RECHECKS) {
            w.deviceAttempts = 0;
            w.deviceWarningShown = false;
            clearRecheck();
            showError(problem);
            return;
          }
          w.deviceAttempts += 1;
          clearRecheck();
          w.recheckTimer = setTimeout(() => {
            w.recheckTimer = null;
            void handleVoiceStart();
          }, DEVICE_RECHECK_MS);
          return;
        }
        w.deviceWarningShown = false;
        w.deviceAttempts = 0;
        clearRecheck();

        try {
          const focused = await invokeNative<boolean>('check_text_field_focus');
          setTarget(focused ? 'cursor' : 'note');
        } catch (error) {
          console.error('Failed to check text field focus:', error);
        }

        try {
          await invokeNative('start_voice_recording', { deviceName: device });
        } catch (error) {
          console.error('Failed to start voice recording:', error);
          const info = classifyStartError(error, device);
          setRecording(false);
          showError(info);
          toast({
            title: info.title,
            message: info.message,
            type: 'error',
            ...(info.action === 'settings'
              ? OPEN_VOICE_SETTINGS
              : { actionLabel: 'Try again', actionEvent: 'pivra-voice-retry' as const }),
          });
          return;
        }

        renewFinalController();
        resetLive();
        clearShownText();
        setRecording(true);
        setPaused(false);
        setVoiceTranscript('');
        clearError();
        setVoiceProcessingState('none');
        setLastAudio('');
      } finally {
        w.startInProgress = false;
      }
    };

    const handleVoiceRetry = async () => {
      const wav = w.lastAudio;
      if (!wav) {
        await handleVoiceStart();
        return;
      }
      w.generation += 1;
      const generation = w.generation;
      const controller = renewFinalController();
      setVoiceProcessingState('cloud');
      clearError();
      try {
        const text = await transcribeWithin(wav, controller);
        if (generation !== w.generation) return;
        if (!deliver(text, w.target)) showError(classifyVoiceResult({ capturedAudio: true }));
      } catch (error) {
        if (generation !== w.generation) return;
        console.error('Voice retry failed:', error);
        showError(classifyVoiceResult({ capturedAudio: true, apiError: errorText(error) }));
      }
    };

    const handleVoiceCancel = async () => {
      w.generation += 1;
      w.finalController?.abort();
      w.finalController = null;
      w.recording = false;
      resetLive();
      w.deviceAttempts = 0;
      clearRecheck();
      clearShownText();
      setRecording(false);
      setPaused(false);
      setVoiceProcessingState('none');
      setVoiceTranscript('');
      clearError();
      try {
        await invokeNative('cancel_voice_recording');
      } catch (error) {
        console.error('Failed to cancel voice recording:', error);
      }
    };

    const unmount = () => {
      clearRecheck();
      clearShownText();
      w.generation += 1;
      w.finalController?.abort();
      abortLive();
      if (w.recording) {
        w.recording = false;
        invokeNative('cancel_voice_recording').catch((error) =>
          console.error('Failed to cancel voice recording during cleanup:', error),
        );
      }
    };

    // The shortcut and Alt+V share one least time between two actions.
    const shortcutAction = () => {
      const now = Date.now();
      if (now - w.lastShortcutAt < VOICE_SHORTCUT_LEAST_MS) return;
      w.lastShortcutAt = now;
      void handleVoiceStart();
    };

    return {
      poll,
      handleVoiceStart,
      handleVoiceStop,
      handleVoiceCancel,
      handleVoiceRetry,
      setIsVoicePaused: setPaused,
      unmount,
      shortcutAction,
    };
  });

  useEffect(() => actions.unmount, [actions]);

  useEffect(() => {
    if (!isVoiceRecording) return;
    const timer = setInterval(() => void actions.poll(), VOICE_POLL_MS);
    return () => clearInterval(timer);
  }, [isVoiceRecording, actions]);

  // The dictation shortcut: system-wide while dictation is on, and on the page always.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isTextEntry(event.target)) return;
      const altV = event.altKey && (event.key === 'v' || event.key === 'V');
      if (!matchesShortcutEvent(event, voiceShortcut || 'Alt+V') && !altV) return;
      event.preventDefault();
      actions.shortcutAction();
    };
    window.addEventListener('keydown', onKeyDown);
    const endRun =
      voiceEnabled && isNativeShell()
        ? startShortcutRun([
            {
              label: 'Voice',
              invalidLog: 'Skipping invalid voice shortcut:',
              setting: voiceShortcut,
              onPress: actions.shortcutAction,
            },
          ])
        : () => {};
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      endRun();
    };
  }, [voiceEnabled, voiceShortcut, actions]);

  const handleVoiceStart = useCallback(() => actions.handleVoiceStart(), [actions]);

  return {
    isVoiceRecording,
    isVoicePaused,
    voiceProcessingState,
    voiceTranscript,
    voiceErrorKind,
    voiceErrorTitle,
    voiceErrorMessage,
    voiceTarget,
    lastAudioBase64,
    handleVoiceStart,
    handleVoiceStop: actions.handleVoiceStop,
    handleVoiceCancel: actions.handleVoiceCancel,
    handleVoiceRetry: actions.handleVoiceRetry,
    setIsVoicePaused: actions.setIsVoicePaused,
  };
}
