// The smart-capture flow in a real page for the browser tests: the hook with its menu, status bubble,
// capture overlay and text viewer, over a fake host the test drives (it emits the capture event and
// records every command) and the back-end stand-in the page was built against. Saved notes are shown
// through SafeHtml, the one place a note's HTML reaches the page.
import { useCallback, useState } from 'react';
import { createRoot } from 'react-dom/client';
import type { ActiveContext } from '../bridge';
import { AiStatusBubble, SmartCaptureMenu, useSmartCapture } from '../capture';
import { CaptureOverlay } from '../capture/CaptureOverlay';
import { InteractiveOCROverlay } from '../capture/InteractiveOCROverlay';
import { SafeHtml } from '../capture/SafeHtml';
import { InteractionProvider } from '../foundation/interaction';
import { ThemeProvider } from '../foundation/theme/ThemeProvider';
import { UserScopeProvider } from '../foundation/userScope';
import { installFakeHost, type FakeHost } from './fakeHost';

export interface CapturePageControl {
  host: FakeHost;
  /** The content of every note made, oldest first. */
  notes: string[];
  /** What the overlay handed back: a picture, or null for a cancel. */
  captures: Array<string | null>;
  /** The next full-screen grab: a picture, or an error thrown by the host. */
  screen: { image?: string; fail?: boolean };
  setContext(context: ActiveContext | null): void;
  action(action: string, text: string, prompt?: string, image?: string): void;
}

export function mountCapturePage(context: ActiveContext | null): CapturePageControl {
  const control: CapturePageControl = {
    host: undefined as unknown as FakeHost,
    notes: [],
    captures: [],
    screen: {},
    setContext: () => {},
    action: () => {},
  };
  control.host = installFakeHost({
    check_text_field_focus: () => false,
    capture_fullscreen: () => {
      if (control.screen.fail || !control.screen.image) throw 'capture failed';
      return { image: control.screen.image, x: 0, y: 0, width: window.innerWidth, height: window.innerHeight };
    },
    get_open_windows: () => [],
    focus_window: () => null,
    update_interaction_zones: () => null,
  });

  function Flow() {
    const [activeContext, setActiveContext] = useState(context);
    const [notes, setNotes] = useState<string[]>([]);
    control.setContext = setActiveContext;
    const addNote = useCallback((_color: string, _size?: unknown, extra?: { content?: string }) => {
      const content = extra?.content ?? '';
      control.notes.push(content);
      setNotes((all) => [...all, content]);
      return String(control.notes.length);
    }, []);
    const flow = useSmartCapture({ activeContext, addNote, defaultNoteColor: 'yellow', defaultNoteSize: { width: 400, height: 300 } });
    control.action = flow.handleSmartAction;
    const { setSmartCaptureState, setAiActionState, setInteractiveOcrState, handleCaptureComplete } = flow;
    const closeMenu = useCallback(() => setSmartCaptureState((s) => ({ ...s, isOpen: false })), [setSmartCaptureState]);
    const closeBubble = useCallback(() => setAiActionState((s) => ({ ...s, active: false })), [setAiActionState]);
    const closeViewer = useCallback(() => setInteractiveOcrState((s) => ({ ...s, isOpen: false })), [setInteractiveOcrState]);
    const onCapture = useCallback(
      (image: string | null) => {
        control.captures.push(image);
        handleCaptureComplete(image);
      },
      [handleCaptureComplete],
    );
    return (
      <>
        <CaptureOverlay active={flow.captureOverlay.active} fullScreenImage={flow.captureOverlay.image} onCapture={onCapture} />
        <InteractiveOCROverlay
          isOpen={flow.interactiveOcrState.isOpen}
          image={flow.interactiveOcrState.image}
          extractedText={flow.interactiveOcrState.extractedText}
          isLoading={flow.interactiveOcrState.isLoading}
          onClose={closeViewer}
          onCreateNote={flow.handleOcrCreateNote}
          onSummarize={flow.handleOcrSummarize}
          onTranslate={flow.handleOcrTranslate}
        />
        <AiStatusBubble {...flow.aiActionState} onRetry={flow.handleAIRetry} onClose={closeBubble} />
        <SmartCaptureMenu state={flow.smartCaptureState} onClose={closeMenu} onAction={flow.handleSmartAction} />
        {notes.map((content, index) => (
          <SafeHtml key={index} className="saved-note" html={content} />
        ))}
      </>
    );
  }

  const holder = document.createElement('div');
  document.body.append(holder);
  createRoot(holder).render(
    <UserScopeProvider uid={null}>
      <ThemeProvider>
        <InteractionProvider>
          <Flow />
        </InteractionProvider>
      </ThemeProvider>
    </UserScopeProvider>,
  );
  return control;
}
