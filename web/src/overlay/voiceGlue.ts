import { useEffect, useMemo, useRef, useState } from 'react';
import { invokeCommand, type ActiveContext } from '../bridge';
import { sendWindowEvent, useWindowEvent } from '../foundation/storage';
import { focusWindow } from '../foundation/utils';
import type { NoteDictation } from '../notes';
import {
  DictationDelivery,
  offersVoiceRetry,
  offersVoiceSettings,
  useVoiceDictation,
  type DictationHandler,
  type VoiceDictation,
  type VoiceHudProps,
} from '../voice';

export interface OverlayVoiceOptions {
  voiceEnabled: boolean;
  voiceShortcut: string;
  voiceInputDevice: string;
  activeContext: ActiveContext | null;
  /** Creates an unbound note of the default colour and size holding this HTML; answers its id. */
  createNote: (content: string) => string;
  updateNoteContent: (id: string, content: string) => void;
  openDashboard: () => void;
  /** The guide orb's own setting, already false while onboarding runs. */
  showGuideOrb: boolean;
}

/** What crop and ask's question field gets of the dictation. */
export interface CropAskVoice {
  registerVoiceHandler: (handler: DictationHandler | null) => void;
  isVoiceRecording: boolean;
  voiceProcessingState: VoiceDictation['voiceProcessingState'];
  voiceTranscript: string;
  onStartVoice: () => void;
  onStopVoice: () => void;
  /** For the panel's close: a recording it started must not outlive it and land elsewhere. */
  onCancelVoice: () => void;
}

export interface OverlayVoice {
  dictation: VoiceDictation;
  /** Recording, processing, or a transcript or an error still on show. */
  voiceBusy: boolean;
  /** Given to every floating note as its `voice`. */
  noteDictation: NoteDictation;
  cropAsk: CropAskVoice;
  guideOrb: { onStartVoice: () => void; onCloseVoice: () => void };
  hud: VoiceHudProps;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The overlay's side of dictation: mounts the dictation flow with the delivery that routes its
 * text, keeps the window dictated for, and hands the controls to the notes, crop and ask, the
 * guide orb and the status display.
 */
export function useOverlayVoice(options: OverlayVoiceOptions): OverlayVoice {
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });

  const [delivery] = useState(
    () =>
      new DictationDelivery({
        checkTextFieldFocus: () => invokeCommand<boolean>('check_text_field_focus'),
        typeText: async (text) => {
          await invokeCommand('type_text_at_cursor', { text });
        },
        focusWindow: (title, process) => focusWindow(title, process),
        addNote: (content) => latest.current.createNote(content),
        updateNoteContent: (id, content) => latest.current.updateNoteContent(id, content),
        sleep,
        now: () => performance.now(),
      }),
  );

  const dictation = useVoiceDictation(
    options.voiceEnabled,
    options.voiceShortcut,
    options.voiceInputDevice,
    delivery.deliverDictation,
  );
  const {
    isVoiceRecording,
    isVoicePaused,
    voiceProcessingState,
    voiceTranscript,
    voiceErrorKind,
    voiceErrorTitle,
    voiceErrorMessage,
    voiceTarget,
    handleVoiceStart,
    handleVoiceStop,
    handleVoiceCancel,
    handleVoiceRetry,
    setIsVoicePaused,
  } = dictation;

  // A note's own button arms its receiver for the recording it starts. Any other start (the
  // shortcut, the guide orb) drops a receiver left over from a note dictation that was cancelled
  // or failed, or that note would take the next dictation meant for another window.
  const noteStartArmed = useRef(false);
  const wasRecording = useRef(false);
  const { activeContext } = options;
  useEffect(() => {
    const started = isVoiceRecording && !wasRecording.current;
    wasRecording.current = isVoiceRecording;
    if (started) {
      if (!noteStartArmed.current) delivery.oneShot = null;
      noteStartArmed.current = false;
    }
    if (isVoiceRecording) delivery.beginRecordingContext(activeContext);
  }, [isVoiceRecording, activeContext, delivery]);
  // A note's start that ended in an error started nothing to arm.
  useEffect(() => {
    if (voiceProcessingState === 'error' && !isVoiceRecording) noteStartArmed.current = false;
  }, [voiceProcessingState, isVoiceRecording]);

  useWindowEvent('pivra-voice-retry', () => void handleVoiceRetry());

  const target = useRef(voiceTarget);
  useEffect(() => {
    target.current = voiceTarget;
  }, [voiceTarget]);
  const stopWithTarget = useMemo(() => () => void handleVoiceStop(target.current), [handleVoiceStop]);
  const start = useMemo(() => () => void handleVoiceStart(), [handleVoiceStart]);
  const cancel = useMemo(
    () => () => {
      noteStartArmed.current = false;
      void handleVoiceCancel();
    },
    [handleVoiceCancel],
  );

  const isProcessing = voiceProcessingState !== 'none';
  const noteDictation = useMemo<NoteDictation>(
    () => ({
      isRecording: isVoiceRecording,
      isProcessing,
      start: (handler) => {
        delivery.oneShot = handler;
        // A press while a recording runs stops it; only a start arms the receiver.
        noteStartArmed.current = !wasRecording.current;
        start();
      },
      stop: stopWithTarget,
      cancel: () => {
        delivery.oneShot = null;
        cancel();
      },
    }),
    [isVoiceRecording, isProcessing, delivery, start, stopWithTarget, cancel],
  );

  const cropAsk = useMemo<CropAskVoice>(
    () => ({
      registerVoiceHandler: delivery.registerVoiceHandler,
      isVoiceRecording,
      voiceProcessingState,
      voiceTranscript,
      onStartVoice: start,
      onStopVoice: stopWithTarget,
      onCancelVoice: cancel,
    }),
    [delivery, isVoiceRecording, voiceProcessingState, voiceTranscript, start, stopWithTarget, cancel],
  );
  const guideOrb = useMemo(() => ({ onStartVoice: start, onCloseVoice: cancel }), [start, cancel]);

  const { showGuideOrb } = options;
  const offersSettings = offersVoiceSettings(voiceErrorKind);
  const offersRetry = offersVoiceRetry(voiceErrorKind);
  const hud = useMemo<VoiceHudProps>(
    () => ({
      isRecording: isVoiceRecording,
      processingState: voiceProcessingState,
      isPaused: isVoicePaused,
      transcript: voiceTranscript,
      errorMessage: voiceErrorMessage,
      errorTitle: voiceErrorTitle,
      onStop: stopWithTarget,
      onPause: () => {
        setIsVoicePaused(true);
        invokeCommand('pause_voice_recording').catch((error) => console.error('Failed to pause voice recording:', error));
      },
      onResume: () => {
        setIsVoicePaused(false);
        invokeCommand('resume_voice_recording').catch((error) =>
          console.error('Failed to resume voice recording:', error),
        );
      },
      onCancel: cancel,
      onRetry: offersRetry ? () => void handleVoiceRetry() : undefined,
      onOpenSettings: offersSettings
        ? () => {
            latest.current.openDashboard();
            sendWindowEvent('pivra-open-voice-settings', undefined);
          }
        : undefined,
      showGuideOrb,
    }),
    [
      isVoiceRecording,
      voiceProcessingState,
      isVoicePaused,
      voiceTranscript,
      voiceErrorMessage,
      voiceErrorTitle,
      stopWithTarget,
      setIsVoicePaused,
      cancel,
      handleVoiceRetry,
      offersRetry,
      offersSettings,
      showGuideOrb,
    ],
  );

  const voiceBusy = isVoiceRecording || voiceProcessingState !== 'none' || voiceTranscript !== '' || voiceErrorMessage !== '';
  return { dictation, voiceBusy, noteDictation, cropAsk, guideOrb, hud };
}
