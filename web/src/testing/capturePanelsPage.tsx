// A page with the reply writer and crop and ask over the smart-capture flow, for the browser
// tests. The AI functions are the real ones, built against the back-end stand-in; a small host
// object stands in for the native shell and records what would be typed, focused and noted; a
// fake dictation hands the panel its transcripts.
import { useCallback, useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { ActiveContext } from '../bridge';
import { CropAndAskModal, type VoiceHandler } from '../capture/CropAndAskModal';
import { usePanelActions } from '../capture/panelActions';
import { SmartReplyAssistant } from '../capture/SmartReplyAssistant';
import { tonePrompt } from '../capture/captureRules';
import { useSmartCapture, type SmartCapture } from '../capture/useSmartCapture';
import { InteractionProvider } from '../foundation/interaction';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../foundation/userScope';
import { installPageHost } from './pageHost';

export interface CapturePanelsControl {
  openCrop(image: string, x: number, y: number): void;
  closeCrop(): void;
  openWriter(text: string, tone: string, actionId: string, context: ActiveContext | null): void;
  setFront(context: ActiveContext | null): void;
  /** The page's own focus as the test decides it: the X focus is not the browser's. */
  pageFocused: boolean;
  /** The fake dictation. */
  deliver(transcript: string): void;
  setVoice(state: { recording?: boolean; processing?: string; transcript?: string }): void;
  notes: Array<{ content: string; x: number; y: number; contextBinding?: unknown; suggestedBindings?: unknown }>;
  calls: Array<{ cmd: string; args: unknown }>;
  toasts: Array<{ title: string }>;
  clipboard: string[];
  flow(): SmartCapture;
}

const control: CapturePanelsControl = {
  openCrop: () => {},
  closeCrop: () => {},
  openWriter: () => {},
  setFront: () => {},
  pageFocused: false,
  deliver: () => {},
  setVoice: () => {},
  notes: [],
  calls: [],
  toasts: [],
  clipboard: [],
  flow: () => {
    throw new Error('not mounted');
  },
};

function installHost() {
  const windows = [{ process: 'gedit', title: 'chat.txt - gedit', pid: 7, path: '/usr/bin/gedit' }];
  const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
    check_text_field_focus: () => true,
    get_open_windows: () => windows,
    focus_window: ({ pid }) => {
      const window = windows.find((entry) => entry.pid === pid);
      if (window) control.setFront({ ...window, x: 0, y: 0, width: 800, height: 600, is_minimized: false });
      return null;
    },
    type_text_at_cursor: () => null,
    update_interaction_zones: () => null,
  };
  installPageHost((cmd, args) => {
    control.calls.push({ cmd, args });
    const command = commands[cmd];
    return command ? Promise.resolve(command(args)) : Promise.reject(`Command ${cmd} not found`);
  });
  document.hasFocus = () => control.pageFocused;
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: async (text: string) => void control.clipboard.push(text) },
  });
  window.addEventListener('pivra-toast', (event) => control.toasts.push((event as CustomEvent).detail));
}

function Panels() {
  const [front, setFront] = useState<ActiveContext | null>(null);
  const [voice, setVoice] = useState({ recording: false, processing: 'idle', transcript: '' });
  const [handler, setHandler] = useState<{ current: VoiceHandler | null }>({ current: null });
  const addNote = useCallback((_color: string, _size?: unknown, extra?: Record<string, unknown>) => {
    control.notes.push(extra as CapturePanelsControl['notes'][number]);
    return `note-${control.notes.length}`;
  }, []);
  const flow = useSmartCapture({ activeContext: front, addNote, defaultNoteColor: 'yellow', defaultNoteSize: { width: 400, height: 300 } });
  const panels = usePanelActions({
    capture: flow,
    activeContext: front,
    addNote,
    defaultNoteColor: 'yellow',
    defaultNoteSize: { width: 400, height: 300 },
    isVoiceRecording: voice.recording,
    onCancelVoice: () => setVoice((state) => ({ ...state, recording: false, transcript: '' })),
  });
  const registerVoiceHandler = useCallback((next: VoiceHandler | null) => setHandler({ current: next }), []);

  control.flow = () => flow;
  control.setFront = setFront;
  control.deliver = (transcript) => handler.current?.(transcript);
  control.setVoice = (state) => setVoice((current) => ({ ...current, ...state }));
  control.openCrop = (image, x, y) => flow.setCropAskState({ isOpen: true, croppedImage: image, x, y });
  control.closeCrop = panels.cropAsk.onClose;
  control.openWriter = (text, tone, actionId, context) => {
    flow.setSmartCaptureState({ isOpen: true, x: 400, y: 300, text, context, isTargetInputFocused: false });
    setTimeout(() => flow.handleSmartAction('reply_assistant', text, tonePrompt(tone, 'medium', actionId)));
  };

  return (
    <>
      <SmartReplyAssistant {...flow.replyAssistantState} {...panels.replyWriter} />
      <CropAndAskModal
        {...flow.cropAskState}
        {...panels.cropAsk}
        registerVoiceHandler={registerVoiceHandler}
        isVoiceRecording={voice.recording}
        voiceProcessingState={voice.processing}
        voiceTranscript={voice.transcript}
        onStartVoice={() => setVoice((state) => ({ ...state, recording: true }))}
        onStopVoice={() => setVoice((state) => ({ ...state, recording: false, processing: 'cloud' }))}
      />
    </>
  );
}

export function mountCapturePanels(): CapturePanelsControl {
  installHost();
  const holder = document.createElement('div');
  document.body.append(holder);
  createRoot(holder).render(
    <UserScopeProvider uid={null}>
      <ThemeProvider>
        <InteractionProvider>
          <Panels />
        </InteractionProvider>
      </ThemeProvider>
    </UserScopeProvider>,
  );
  return control;
}
