import { useCallback, useMemo, useRef } from 'react';
import { invokeCommand, type ActiveContext } from '../bridge';
import { markdownToNoteHtml } from '../foundation/html';
import type { NoteSize } from '../foundation/settings/settingsModel';
import { sendWindowEvent } from '../foundation/storage';
import { focusWindow, stripMarkdown } from '../foundation/utils';
import type { AddNoteExtra } from '../notes';
import { deriveCaptureBinding, fitNote, isDesktop } from './captureRules';
import type { SmartCapture } from './useSmartCapture';

/** Lets the window brought forward settle before the keys go to it. */
export const TYPE_DELAY_MS = 300;
/** How long the target may take, after that, to hold the keyboard. */
export const TARGET_WAIT_MS = 1000;
const TARGET_POLL_MS = 50;

export interface PanelActionInputs {
  capture: Pick<
    SmartCapture,
    'smartCaptureState' | 'replyAssistantState' | 'setReplyAssistantState' | 'generateAssistantReply' | 'cropAskState' | 'setCropAskState'
  >;
  activeContext: ActiveContext | null;
  addNote: (color: string, size?: { width?: number; height?: number }, extra?: AddNoteExtra) => string;
  defaultNoteColor: string;
  defaultNoteSize: NoteSize;
  /** The dictation, when the overlay has one: a recording is cancelled before crop and ask closes. */
  isVoiceRecording?: boolean;
  onCancelVoice?: () => void;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function within(ms: number, holds: () => boolean): Promise<boolean> {
  const deadline = Date.now() + ms;
  for (;;) {
    if (holds()) return true;
    if (Date.now() >= deadline) return false;
    await sleep(TARGET_POLL_MS);
  }
}

/**
 * What the App does for the reply writer and for crop and ask: typing the draft into the window it
 * came from, saving either panel's text as a note, and closing them.
 */
export function usePanelActions(inputs: PanelActionInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;
  const { setReplyAssistantState, setCropAskState, generateAssistantReply } = inputs.capture;

  /** The menu's window, else the window in front now. */
  const captureContext = useCallback(
    () => latest.current.capture.smartCaptureState.context ?? latest.current.activeContext,
    [],
  );
  const closeReplyWriter = useCallback(() => setReplyAssistantState((state) => ({ ...state, isOpen: false })), [setReplyAssistantState]);

  const regenerateReply = useCallback(
    (tone: string, length: string) => {
      const { text, actionId } = latest.current.capture.replyAssistantState;
      void generateAssistantReply(text, tone, length, actionId);
    },
    [generateAssistantReply],
  );
  const updateDraft = useCallback((draft: string) => setReplyAssistantState((state) => ({ ...state, draft })), [setReplyAssistantState]);

  const typeReply = useCallback(
    async (text: string) => {
      const plain = stripMarkdown(text);
      const context = captureContext();
      const target = context && !isDesktop(context) ? context : null;
      try {
        if (target) await focusWindow(target.title, target.process);
        await sleep(TYPE_DELAY_MS);
        // Keys go wherever the keyboard is: type only once the captured window has it and the
        // overlay has let it go, so a closed or renamed window never gets someone else's text.
        const ready =
          target !== null &&
          (await within(TARGET_WAIT_MS, () => latest.current.activeContext?.pid === target.pid && !document.hasFocus()));
        if (!ready) throw new Error('The window the text came from did not take the keyboard.');
        await invokeCommand('type_text_at_cursor', { text: plain });
      } catch (error) {
        console.error('Typing emulation failed:', error);
        // The toast asks for a paste by hand: have the text ready for it.
        await navigator.clipboard?.writeText(plain).catch(() => {});
        sendWindowEvent('pivra-toast', {
          title: 'Typing Error',
          message: 'Keyboard emulation failed. The draft is on your clipboard: paste it manually.',
          type: 'error',
          skipHistory: true,
        });
        throw error;
      }
      sendWindowEvent('pivra-toast', {
        title: 'Typed Draft!',
        message: 'Typed reply successfully into targeted application.',
        type: 'success',
        skipHistory: true,
      });
      closeReplyWriter();
    },
    [captureContext, closeReplyWriter],
  );

  const saveReplyAsNote = useCallback(
    (text: string) => {
      const { addNote, defaultNoteColor, defaultNoteSize, capture } = latest.current;
      const context = captureContext();
      // Only the window's own page address counts, not one a suggestion carried.
      const { binding, suggestedBindings } = deriveCaptureBinding(context);
      const { x, y } = capture.replyAssistantState;
      addNote(defaultNoteColor, defaultNoteSize, {
        content: markdownToNoteHtml(text),
        x,
        y,
        contextBinding: binding,
        suggestedBindings,
      });
      closeReplyWriter();
      sendWindowEvent('pivra-toast', {
        title: 'Note Created',
        message: 'Replied draft saved to Pivra overlay notes.',
        type: 'success',
        skipHistory: true,
      });
      if (context && !isDesktop(context)) void focusWindow(context.title, context.process);
    },
    [captureContext, closeReplyWriter],
  );

  const closeCropAsk = useCallback(() => {
    const { isVoiceRecording, onCancelVoice } = latest.current;
    if (isVoiceRecording) onCancelVoice?.();
    setCropAskState((state) => ({ ...state, isOpen: false }));
  }, [setCropAskState]);

  const saveCropAnswer = useCallback((html: string) => {
    const { addNote, defaultNoteColor, defaultNoteSize, capture } = latest.current;
    const place = fitNote(capture.cropAskState.x, capture.cropAskState.y, defaultNoteSize, {
      width: window.innerWidth,
      height: window.innerHeight,
    });
    addNote(defaultNoteColor, defaultNoteSize, { content: html, x: place.x, y: place.y });
    sendWindowEvent('pivra-toast', {
      title: 'Note Saved',
      message: 'Cropped screen analysis saved to notes.',
      type: 'info',
      skipHistory: true,
    });
  }, []);

  return useMemo(
    () => ({
      replyWriter: {
        onClose: closeReplyWriter,
        onRegenerate: regenerateReply,
        onType: typeReply,
        onSaveAsNote: saveReplyAsNote,
        onUpdateDraftString: updateDraft,
      },
      cropAsk: { onClose: closeCropAsk, onSaveToNotes: saveCropAnswer },
    }),
    [closeReplyWriter, regenerateReply, typeReply, saveReplyAsNote, updateDraft, closeCropAsk, saveCropAnswer],
  );
}
