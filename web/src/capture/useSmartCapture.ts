import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { invokeCommand, listenUntilStopped, type ActiveContext } from '../bridge';
import {
  executeReplyAction,
  executeSmartAction,
  executeTextAction,
  extractKeyPoints,
  extractTextFromImage,
  summarizeText,
  turnIntoTasks,
} from '../foundation/ai/aiService';
import { isAbortError } from '../foundation/api/latestRequest';
import { escapeHtml, markdownToNoteHtml, sanitizeNoteHtml } from '../foundation/html';
import type { NoteSize } from '../foundation/settings/settingsModel';
import { sendWindowEvent } from '../foundation/storage';
import type { ContextBinding } from '../foundation/types';
import { cleanWindowTitle, compressBase64Image, focusWindow } from '../foundation/utils';
import type { AddNoteExtra } from '../notes';
import {
  deriveCaptureBinding,
  fitNote,
  isAiWork,
  isDesktop,
  plainNoteMarkdown,
  replyInstruction,
  SmartCaptureAction,
  type SuggestedBindings,
} from './captureRules';

export const MAGIC_CAPTURE_EVENT = 'magic_capture_triggered';
/** Lets the loading bubble and the menu leave the screen before the grab. */
export const CAPTURE_DELAY_MS = 200;
export const REPLY_START_DELAY_MS = 50;

export interface MagicCaptureEvent {
  text: string;
  x: number;
  y: number;
}

export interface SmartCaptureState {
  isOpen: boolean;
  x: number;
  y: number;
  text: string;
  context: ActiveContext | null;
  screenshot?: string;
  isTargetInputFocused?: boolean;
}

export interface AiActionState {
  active: boolean;
  status: 'loading' | 'error';
  action: string;
  text: string;
  x: number;
  y: number;
  binding: ContextBinding | null;
  prompt?: string;
  image?: string;
  url?: string;
  errorMessage?: string;
}

export interface CaptureOverlayState {
  active: boolean;
  image: string;
  action: string;
  binding: ContextBinding | null;
  x: number;
  y: number;
  suggestedBindings?: SuggestedBindings;
}

export interface InteractiveOcrState {
  isOpen: boolean;
  image: string;
  extractedText: string;
  isLoading: boolean;
  x: number;
  y: number;
  binding: ContextBinding;
  suggestedBindings?: SuggestedBindings;
}

export interface CropAskState {
  isOpen: boolean;
  croppedImage: string | null;
  x: number;
  y: number;
}

/** The reply writer: the selected text, the draft the AI made of it and how it was asked. */
export interface ReplyAssistantState {
  isOpen: boolean;
  text: string;
  draft: string;
  tone: string;
  length: string;
  actionId: string;
  status: 'idle' | 'generating' | 'success' | 'error';
  x: number;
  y: number;
  isTargetInputFocused: boolean;
  errorMessage?: string;
}

export interface SmartCaptureInputs {
  activeContext: ActiveContext | null;
  addNote: (color: string, size?: { width?: number; height?: number }, extra?: AddNoteExtra) => string;
  defaultNoteColor: string;
  defaultNoteSize: NoteSize;
}

const CLOSED_MENU: SmartCaptureState = { isOpen: false, x: 0, y: 0, text: '', context: null };
const HIDDEN_BUBBLE: AiActionState = { active: false, status: 'loading', action: '', text: '', x: 0, y: 0, binding: null };
const INACTIVE_OVERLAY: CaptureOverlayState = { active: false, image: '', action: '', binding: null, x: 0, y: 0 };
const CLOSED_VIEWER: InteractiveOcrState = {
  isOpen: false,
  image: '',
  extractedText: '',
  isLoading: false,
  x: 0,
  y: 0,
  binding: { type: 'none', identifier: '' },
};
const CLOSED_CROP_ASK: CropAskState = { isOpen: false, croppedImage: null, x: 0, y: 0 };
const CLOSED_REPLY: ReplyAssistantState = {
  isOpen: false,
  text: '',
  draft: '',
  tone: 'professional',
  length: 'medium',
  actionId: 'draft_reply',
  status: 'idle',
  x: 100,
  y: 100,
  isTargetInputFocused: false,
};

const CAPTURE_PREP: Record<string, string> = {
  [SmartCaptureAction.SCREENSHOT]: 'screenshot_prep',
  [SmartCaptureAction.OCR]: 'ocr_prep',
  [SmartCaptureAction.CROP_ASK]: 'crop_ask_prep',
};
const PREP_ACTION: Record<string, string> = Object.fromEntries(
  Object.entries(CAPTURE_PREP).map(([action, prep]) => [prep, action]),
);

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return '';
}

function viewSize() {
  return { width: window.innerWidth, height: window.innerHeight };
}

async function captureScreen(): Promise<string | undefined> {
  const answer = await invokeCommand<{ image?: string } | null>('capture_fullscreen');
  return answer?.image || undefined;
}

async function isTextFieldFocused(): Promise<boolean> {
  try {
    return Boolean(await invokeCommand<boolean>('check_text_field_focus'));
  } catch {
    return false;
  }
}

/** Markdown from the AI for one action; the first case that applies answers. */
function aiMarkdown(action: string, text: string, prompt: string | undefined, picture: string | undefined, signal: AbortSignal) {
  if (action === SmartCaptureAction.SMART_WRITE && text && prompt) return executeTextAction(text, prompt, signal);
  if (prompt && picture) return executeSmartAction(picture, prompt, signal);
  if (action === SmartCaptureAction.SUMMARIZE) {
    return summarizeText(text, signal).then((answer) => `**Summary of:**\n\n> ${text}\n\n${answer}`);
  }
  if (action === SmartCaptureAction.EXTRACT_POINTS) {
    return extractKeyPoints(text, signal).then((answer) => `**Key Points from:**\n\n> ${text}\n\n${answer}`);
  }
  return turnIntoTasks(text, signal);
}

/**
 * Smart capture's state machine: the menu that the capture combination or the quick-access panel
 * opens, the actions picked there, the status bubble of running AI work, and the capture overlay
 * and text-recognition viewer that a screen capture leads to.
 */
export function useSmartCapture(inputs: SmartCaptureInputs) {
  const { activeContext, addNote, defaultNoteColor, defaultNoteSize } = inputs;
  const [smartCaptureState, setSmartCaptureState] = useState<SmartCaptureState>(CLOSED_MENU);
  const [aiActionState, setAiActionState] = useState<AiActionState>(HIDDEN_BUBBLE);
  const [captureOverlay, setCaptureOverlay] = useState<CaptureOverlayState>(INACTIVE_OVERLAY);
  const [interactiveOcrState, setInteractiveOcrState] = useState<InteractiveOcrState>(CLOSED_VIEWER);
  const [cropAskState, setCropAskState] = useState<CropAskState>(CLOSED_CROP_ASK);
  const [replyAssistantState, setReplyAssistantState] = useState<ReplyAssistantState>(CLOSED_REPLY);

  // Callbacks read the newest values through these, so a result that arrives late sees the state
  // of its own moment, not that of the render that started it.
  const contextRef = useRef(activeContext);
  contextRef.current = activeContext;
  const menuRef = useRef(smartCaptureState);
  menuRef.current = smartCaptureState;
  const bubbleRef = useRef(aiActionState);
  bubbleRef.current = aiActionState;
  const overlayRef = useRef(captureOverlay);
  overlayRef.current = captureOverlay;
  const viewerRef = useRef(interactiveOcrState);
  viewerRef.current = interactiveOcrState;
  const noteSettings = useRef({ addNote, defaultNoteColor, defaultNoteSize });
  noteSettings.current = { addNote, defaultNoteColor, defaultNoteSize };

  const generation = useRef(0);
  const abortController = useRef<AbortController | null>(null);

  /** Aborts the request in flight and hands out the signal of the next one. */
  const takeAbortSignal = useCallback(() => {
    abortController.current?.abort();
    abortController.current = new AbortController();
    return abortController.current.signal;
  }, []);

  const openMenu = useCallback((x: number, y: number, text: string, screenshot: string | undefined, focused: boolean) => {
    setSmartCaptureState({
      isOpen: true,
      x,
      y,
      text,
      context: contextRef.current,
      screenshot,
      isTargetInputFocused: focused,
    });
  }, []);

  useEffect(() => {
    let mounted = true;
    const stop = listenUntilStopped<MagicCaptureEvent>(MAGIC_CAPTURE_EVENT, async ({ payload }) => {
      const text = payload?.text ?? '';
      const focused = await isTextFieldFocused();
      let screenshot: string | undefined;
      if (!text.trim()) {
        try {
          screenshot = await captureScreen();
        } catch (error) {
          console.error('Failed to capture screen for smart suggestion', error);
        }
      }
      if (mounted) openMenu(payload?.x ?? 0, payload?.y ?? 0, text, screenshot, focused);
    });
    return () => {
      mounted = false;
      stop();
    };
  }, [openMenu]);

  // The writer's first generation waits a moment after the menu closes; it must not outlive the page.
  const replyStart = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(
    () => () => {
      abortController.current?.abort();
      clearTimeout(replyStart.current);
    },
    [],
  );

  const triggerManualSmartCapture = useCallback(async () => {
    const focused = await isTextFieldFocused();
    let screenshot: string | undefined;
    try {
      screenshot = await captureScreen();
    } catch (error) {
      console.error('Failed to capture screen for manual smart capture', error);
    }
    openMenu(window.innerWidth / 2 - 160, window.innerHeight / 2 - 120, '', screenshot, focused);
  }, [openMenu]);

  const giveFocusBack = useCallback(() => {
    const context = menuRef.current.context ?? contextRef.current;
    if (context && !isDesktop(context)) void focusWindow(context.title, context.process);
  }, []);

  const makeNote = useCallback((content: string, x: number, y: number, binding: ContextBinding | null, suggested?: SuggestedBindings) => {
    const settings = noteSettings.current;
    const place = fitNote(x, y, settings.defaultNoteSize, viewSize());
    settings.addNote(settings.defaultNoteColor, settings.defaultNoteSize, {
      content,
      x: place.x,
      y: place.y,
      contextBinding: binding ?? undefined,
      suggestedBindings: suggested,
    });
  }, []);

  const closeMenu = useCallback(() => setSmartCaptureState((state) => ({ ...state, isOpen: false })), []);

  const generateAssistantReply = useCallback(
    async (text: string, tone: string, length: string, actionId: string) => {
      setReplyAssistantState((state) => ({ ...state, status: 'generating', tone, length, actionId, errorMessage: undefined }));
      const instruction = replyInstruction(tone, length, actionId);
      const signal = takeAbortSignal();
      try {
        const draft =
          actionId === 'draft_reply'
            ? await executeReplyAction(text, instruction, signal)
            : await executeTextAction(text, instruction, signal);
        // A newer generation, AI action or recognition took the controller: its own end decides.
        if (signal.aborted) return;
        setReplyAssistantState((state) => ({ ...state, draft, status: 'success' }));
      } catch (error) {
        if (isAbortError(error, signal)) return;
        setReplyAssistantState((state) => ({
          ...state,
          status: 'error',
          errorMessage: messageOf(error) || 'Failed to generate draft.',
        }));
      }
    },
    [takeAbortSignal],
  );
  const generateReplyRef = useRef(generateAssistantReply);
  generateReplyRef.current = generateAssistantReply;

  const runTextRecognition = useCallback(
    async (picture: string, x: number, y: number, binding: ContextBinding | null, suggested?: SuggestedBindings) => {
      const mine = ++generation.current;
      const signal = takeAbortSignal();
      const recorded = binding ?? { type: 'none' as const, identifier: '' };
      setInteractiveOcrState({
        isOpen: true,
        image: picture,
        extractedText: '',
        isLoading: true,
        x,
        y,
        binding: recorded,
        suggestedBindings: suggested,
      });
      try {
        const text = await extractTextFromImage(picture, signal);
        if (generation.current !== mine) return;
        setInteractiveOcrState((state) => ({ ...state, extractedText: text, isLoading: false }));
        giveFocusBack();
      } catch (error) {
        if (generation.current !== mine) return;
        setInteractiveOcrState((state) => ({ ...state, isOpen: false, isLoading: false }));
        setAiActionState({
          active: true,
          status: 'error',
          action: SmartCaptureAction.OCR,
          text: '',
          x,
          y,
          binding: recorded,
          image: picture,
          url: suggested?.url,
          errorMessage: messageOf(error) || 'Failed to extract text.',
        });
      }
    },
    [giveFocusBack, takeAbortSignal],
  );

  const runSmartAction = useCallback(
    async (action: string, text: string, prompt: string | undefined, image: string | undefined, binding: ContextBinding, suggested?: SuggestedBindings) => {
      const { x, y } = menuRef.current;
      const prep = CAPTURE_PREP[action];
      if (prep) {
        closeMenu();
        setAiActionState({ active: true, status: 'loading', action: prep, text: '', x, y, binding, url: suggested?.url });
        await new Promise((resolve) => setTimeout(resolve, CAPTURE_DELAY_MS));
        try {
          const picture = await captureScreen();
          if (!picture) throw new Error('no picture in the answer');
          setAiActionState((state) => ({ ...state, active: false }));
          setCaptureOverlay({ active: true, image: picture, action, binding, x, y, suggestedBindings: suggested });
        } catch (error) {
          console.error('Failed to capture screen', error);
          setAiActionState((state) => ({ ...state, status: 'error', errorMessage: 'Failed to capture the screen.' }));
        }
        return;
      }

      const picture = image || menuRef.current.screenshot;
      if (isAiWork(action, text, prompt, picture)) {
        closeMenu();
        const mine = ++generation.current;
        const signal = takeAbortSignal();
        setAiActionState({
          active: true,
          status: 'loading',
          action,
          text,
          x,
          y,
          binding,
          prompt,
          image: picture,
          url: suggested?.url,
        });
        try {
          const markdown = await aiMarkdown(action, text, prompt, picture, signal);
          if (generation.current !== mine) return;
          setAiActionState((state) => ({ ...state, active: false }));
          makeNote(markdownToNoteHtml(markdown), x, y, binding, suggested);
          sendWindowEvent('pivra-toast', {
            title: 'Note Created',
            message: 'Smart capture saved to notes.',
            type: 'info',
            skipHistory: true,
          });
          giveFocusBack();
        } catch (error) {
          if (generation.current !== mine) return;
          setAiActionState((state) => ({
            ...state,
            status: 'error',
            errorMessage: messageOf(error) || 'Failed to generate AI content.',
          }));
        }
        return;
      }

      const title = cleanWindowTitle(contextRef.current?.title);
      closeMenu();
      makeNote(markdownToNoteHtml(plainNoteMarkdown(action, text, title)), x, y, binding, suggested);
      giveFocusBack();
    },
    [closeMenu, giveFocusBack, makeNote, takeAbortSignal],
  );

  const handleSmartAction = useCallback(
    (action: string, text: string, prompt?: string, image?: string, url?: string) => {
      if (action === SmartCaptureAction.REPLY_ASSISTANT) {
        let meta: { tone?: string; length?: string; actionId?: string };
        try {
          meta = JSON.parse(prompt ?? '{}') ?? {};
        } catch (error) {
          console.error('Failed to parse reply_assistant metadata', error);
          return;
        }
        const menu = menuRef.current;
        const tone = meta.tone || 'professional';
        const length = meta.length || 'medium';
        const actionId = meta.actionId || 'draft_reply';
        closeMenu();
        setReplyAssistantState({
          isOpen: true,
          text,
          draft: '',
          tone,
          length,
          actionId,
          status: 'generating',
          x: menu.x,
          y: menu.y,
          isTargetInputFocused: Boolean(menu.isTargetInputFocused),
        });
        clearTimeout(replyStart.current);
        replyStart.current = setTimeout(() => void generateReplyRef.current(text, tone, length, actionId), REPLY_START_DELAY_MS);
        return;
      }
      const { binding, suggestedBindings } = deriveCaptureBinding(menuRef.current.context ?? contextRef.current, url);
      void runSmartAction(action, text, prompt, image, binding, suggestedBindings);
    },
    [closeMenu, runSmartAction],
  );

  const handleCaptureComplete = useCallback(
    async (picture: string | null) => {
      const { action, binding, x, y, suggestedBindings } = overlayRef.current;
      setCaptureOverlay((state) => ({ ...state, active: false }));
      if (!picture) return;
      if (action === SmartCaptureAction.SCREENSHOT) {
        // The notes' cloud copy is one document with a size limit: keep the stored picture small.
        const stored = await compressBase64Image(picture);
        makeNote(sanitizeNoteHtml(`<img src="${escapeHtml(stored)}" alt="Captured Area" />`), x, y, binding, suggestedBindings);
        giveFocusBack();
      } else if (action === SmartCaptureAction.OCR) {
        void runTextRecognition(picture, x, y, binding, suggestedBindings);
      } else if (action === SmartCaptureAction.CROP_ASK) {
        setCropAskState({ isOpen: true, croppedImage: picture, x, y });
      }
    },
    [giveFocusBack, makeNote, runTextRecognition],
  );

  const handleAIRetry = useCallback(() => {
    const bubble = bubbleRef.current;
    if (bubble.action === SmartCaptureAction.OCR && bubble.image) {
      void runTextRecognition(bubble.image, bubble.x, bubble.y, bubble.binding, bubble.url ? { url: bubble.url } : undefined);
      return;
    }
    // The action reruns where the bubble stood: the menu stays closed but lends its position.
    menuRef.current = { ...menuRef.current, x: bubble.x, y: bubble.y };
    setSmartCaptureState((state) => ({ ...state, x: bubble.x, y: bubble.y }));
    const capture = PREP_ACTION[bubble.action];
    if (capture) handleSmartAction(capture, bubble.text, undefined, undefined, bubble.url);
    else handleSmartAction(bubble.action, bubble.text, bubble.prompt, bubble.image, bubble.url);
  }, [handleSmartAction, runTextRecognition]);

  const handleOcrCreateNote = useCallback(
    (text: string) => {
      const viewer = viewerRef.current;
      const x = viewer.x || window.innerWidth / 2 - 150;
      const y = viewer.y || window.innerHeight / 2 - 100;
      makeNote(markdownToNoteHtml(`**Extracted Text:**\n\n${text}`), x, y, viewer.binding, viewer.suggestedBindings);
      setInteractiveOcrState((state) => ({ ...state, isOpen: false }));
      sendWindowEvent('pivra-toast', {
        title: 'Note Created',
        message: 'Extracted text saved to notes.',
        type: 'info',
        skipHistory: true,
      });
    },
    [makeNote],
  );

  const handleOcrSummarize = useCallback(
    (text: string) => {
      const image = viewerRef.current.image;
      setInteractiveOcrState((state) => ({ ...state, isOpen: false }));
      handleSmartAction(SmartCaptureAction.SUMMARIZE, text, undefined, image);
    },
    [handleSmartAction],
  );

  const handleOcrTranslate = useCallback(
    (text: string, language = 'Spanish') => {
      const image = viewerRef.current.image;
      setInteractiveOcrState((state) => ({ ...state, isOpen: false }));
      handleSmartAction(
        SmartCaptureAction.SMART_WRITE,
        text,
        `Translate the following text accurately into ${language}.`,
        image,
      );
    },
    [handleSmartAction],
  );

  return {
    smartCaptureState,
    setSmartCaptureState: setSmartCaptureState as Dispatch<SetStateAction<SmartCaptureState>>,
    aiActionState,
    setAiActionState,
    captureOverlay,
    setCaptureOverlay,
    interactiveOcrState,
    setInteractiveOcrState,
    handleOcrCreateNote,
    handleOcrSummarize,
    handleOcrTranslate,
    handleSmartAction,
    handleCaptureComplete,
    handleAIRetry,
    replyAssistantState,
    setReplyAssistantState,
    generateAssistantReply,
    cropAskState,
    setCropAskState,
    triggerManualSmartCapture,
  };
}

export type SmartCapture = ReturnType<typeof useSmartCapture>;
