import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useCallback, useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { ActiveContext } from '../bridge';
import * as ai from '../foundation/ai/aiService';
import { InteractionProvider, useInteraction } from '../foundation/interaction';
import { installFakeHost, type FakeCommand, type FakeHost } from '../testing/fakeHost';
import { deferred } from '../testing/deferred';
import { AiStatusBubble } from './AiStatusBubble';
import { SmartCaptureMenu } from './SmartCaptureMenu';
import { useSmartCapture, type SmartCapture, type SmartCaptureInputs } from './useSmartCapture';

vi.mock('../foundation/ai/aiService', () => ({
  executeReplyAction: vi.fn(),
  executeSmartAction: vi.fn(),
  executeTextAction: vi.fn(),
  extractKeyPoints: vi.fn(),
  extractTextFromImage: vi.fn(),
  summarizeText: vi.fn(),
  turnIntoTasks: vi.fn(),
  checkNeedsReply: vi.fn(async () => false),
  generateSmartSuggestion: vi.fn(),
}));

const mocked = vi.mocked(ai);
const SCREEN = 'data:image/png;base64,U0NSRUVO';
const EDITOR: ActiveContext = {
  process: 'gedit',
  title: 'draft.txt - gedit',
  pid: 7,
  x: 0,
  y: 0,
  width: 800,
  height: 600,
  is_minimized: false,
};

let host: FakeHost;
let flow: SmartCapture;
let addNote: Mock<SmartCaptureInputs['addNote']>;
let toasts: unknown[];
let modes: string[];
let zoneIds: string[][];

/** With nothing else up the overlay's standing mode is "ghost". */
function NothingUp() {
  const { setInteractionMode } = useInteraction();
  useEffect(() => setInteractionMode('ghost'), [setInteractionMode]);
  return null;
}

function Page({ context }: { context: ActiveContext | null }) {
  flow = useSmartCapture({ activeContext: context, addNote, defaultNoteColor: 'yellow', defaultNoteSize: { width: 400, height: 300 } });
  const { setSmartCaptureState, setAiActionState } = flow;
  const closeMenu = useCallback(() => setSmartCaptureState((s) => ({ ...s, isOpen: false })), [setSmartCaptureState]);
  const closeBubble = useCallback(() => setAiActionState((s) => ({ ...s, active: false })), [setAiActionState]);
  return (
    <>
      <AiStatusBubble {...flow.aiActionState} onRetry={flow.handleAIRetry} onClose={closeBubble} />
      <SmartCaptureMenu state={flow.smartCaptureState} onClose={closeMenu} onAction={flow.handleSmartAction} />
    </>
  );
}

function renderPage(commands: Record<string, FakeCommand> = {}, context: ActiveContext | null = EDITOR) {
  host = installFakeHost({
    check_text_field_focus: () => true,
    capture_fullscreen: () => ({ image: SCREEN, x: 0, y: 0, width: 1920, height: 1080 }),
    get_open_windows: () => [{ process: 'gedit', title: 'draft.txt - gedit', pid: 7, path: '/usr/bin/gedit' }],
    focus_window: () => null,
    update_interaction_zones: ({ zones, mode }) => {
      modes.push(mode as string);
      zoneIds.push((zones as Array<{ id: string }>).map((zone) => zone.id));
    },
    ...commands,
  });
  return render(
    <InteractionProvider>
      <NothingUp />
      <Page context={context} />
    </InteractionProvider>,
  );
}

/** Sends the capture combination and waits for the menu it opens. */
async function press(text: string, x = 300, y = 200) {
  await waitFor(() => expect(host.listenerCount('magic_capture_triggered')).toBe(1));
  act(() => host.emit('magic_capture_triggered', { text, x, y }));
  await screen.findByTestId('smart-capture-menu');
}

function parse(html: string) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content;
}

/** Every element or attribute of the HTML that could run, load or navigate somewhere. */
function executableMarkup(html: string): string[] {
  const found: string[] = [];
  for (const element of parse(html).querySelectorAll('*')) {
    const tag = element.tagName.toLowerCase();
    if (['script', 'iframe', 'svg', 'style', 'object', 'embed'].includes(tag)) found.push(tag);
    for (const name of element.getAttributeNames()) {
      const value = element.getAttribute(name) ?? '';
      if (name.startsWith('on') || name === 'style') found.push(`${tag}[${name}]`);
      if ((name === 'href' || name === 'src') && !/^(https?:|mailto:|tel:|data:image\/)/i.test(value)) found.push(`${tag}[${name}=${value}]`);
    }
  }
  return found;
}

const noteContents = () => addNote.mock.calls.map((call) => call[2]?.content ?? '');
const commandsCalled = (name: string) => host.calls.filter((call) => call.cmd === name).length;
const onToast = (event: Event) => toasts.push((event as CustomEvent).detail);

beforeEach(() => {
  addNote = vi.fn<SmartCaptureInputs['addNote']>(() => 'note-1');
  toasts = [];
  modes = [];
  zoneIds = [];
  window.addEventListener('pivra-toast', onToast);
  Object.assign(window, { innerWidth: 1920, innerHeight: 1080 });
  // A build with an AI service; the operations themselves are scripted above.
  vi.stubEnv('VITE_API_BASE', 'https://ai.example/api');
});

afterEach(() => {
  window.removeEventListener('pivra-toast', onToast);
  host.uninstall();
  vi.clearAllMocks();
  vi.unstubAllEnvs();
});

describe('opening the menu', () => {
  it('a selection opens the write view at the pointer; saving it binds the note and gives the focus back', async () => {
    renderPage();
    await press('Hello <b>there</b>');
    expect(flow.smartCaptureState).toMatchObject({ isOpen: true, x: 300, y: 200, text: 'Hello <b>there</b>', isTargetInputFocused: true });
    expect(commandsCalled('capture_fullscreen')).toBe(0);

    fireEvent.click(screen.getByText('Save Selected Text'));
    expect(addNote).toHaveBeenCalledWith('yellow', { width: 400, height: 300 }, {
      content: '<p>Hello &lt;b&gt;there&lt;/b&gt;</p>\n',
      x: 300,
      y: 200,
      contextBinding: { type: 'process', identifier: 'gedit' },
      suggestedBindings: undefined,
    });
    await waitFor(() => expect(screen.queryByTestId('smart-capture-menu')).toBeNull());
    await waitFor(() => expect(host.calls).toContainEqual({ cmd: 'focus_window', args: { pid: 7 } }));
    expect(toasts).toEqual([]);
  });

  it('blanks count as no text: the screen is taken and the blanks kept; failures still open the menu', async () => {
    renderPage({ check_text_field_focus: () => Promise.reject('no accessibility'), capture_fullscreen: () => Promise.reject('grab failed') });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await press('   ');
    expect(flow.smartCaptureState).toMatchObject({ text: '   ', screenshot: undefined, isTargetInputFocused: false });
    expect(errors).toHaveBeenCalledWith('Failed to capture screen for smart suggestion', 'grab failed');
    expect(screen.getByText('Need a hand?')).toBeTruthy();
    errors.mockRestore();
  });

  it('the quick-access entry opens the menu in the middle with the screen', async () => {
    renderPage();
    await act(() => flow.triggerManualSmartCapture());
    expect(flow.smartCaptureState).toMatchObject({ isOpen: true, x: 800, y: 420, text: '', screenshot: SCREEN });
  });

  it('the listener goes away with the page', async () => {
    const { unmount } = renderPage();
    await waitFor(() => expect(host.listenerCount('magic_capture_triggered')).toBe(1));
    unmount();
    expect(host.listenerCount('magic_capture_triggered')).toBe(0);
  });
});

describe('screen capture actions', () => {
  it('a failed capture reports and Retry repeats it at the bubble', async () => {
    let fail = true;
    renderPage({
      capture_fullscreen: () => (fail && commandsCalled('capture_fullscreen') > 1 ? Promise.reject('grab failed') : { image: SCREEN }),
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await press('', 500, 600);
    fireEvent.click(screen.getByLabelText('More actions'));
    fireEvent.click(screen.getByText('Capture Area'));
    expect(screen.getByText('Processing...')).toBeTruthy();
    await screen.findByText('Failed to capture the screen.', undefined, { timeout: 5000 });
    expect(screen.queryByTestId('smart-capture-menu')).toBeNull();

    fail = false;
    fireEvent.click(screen.getByText('Retry'));
    await waitFor(() => expect(flow.captureOverlay.active).toBe(true), { timeout: 5000 });
    expect(flow.captureOverlay).toMatchObject({ image: SCREEN, action: 'screenshot', x: 500, y: 600 });
    expect(flow.aiActionState.active).toBe(false);

    // An answer of nothing makes nothing.
    await act(() => flow.handleCaptureComplete(null));
    expect(addNote).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it('the picture note is built with an escaped attribute', async () => {
    renderPage();
    await press('');
    act(() => flow.setCaptureOverlay((s) => ({ ...s, active: true, action: 'screenshot', x: 10, y: 20 })));
    await act(() => flow.handleCaptureComplete('data:image/png;base64,AA"onerror="alert(1)'));
    const picture = parse(noteContents()[0]).querySelector('img');
    expect(picture?.getAttributeNames().sort()).toEqual(['alt', 'src']);
    expect(picture?.getAttribute('alt')).toBe('Captured Area');
    expect(executableMarkup(noteContents()[0])).toEqual([]);
  });

  it('failed recognition closes the viewer, and Retry reads the same picture', async () => {
    renderPage();
    await press('');
    mocked.extractTextFromImage.mockRejectedValueOnce(new Error('Vision is down')).mockResolvedValueOnce('line one');
    act(() => flow.setCaptureOverlay((s) => ({ ...s, active: true, action: 'ocr', x: 40, y: 50 })));
    await act(() => flow.handleCaptureComplete('data:image/png;base64,CROP'));
    await screen.findByText('Vision is down');
    expect(flow.interactiveOcrState.isOpen).toBe(false);

    fireEvent.click(screen.getByText('Retry'));
    await waitFor(() => expect(flow.interactiveOcrState).toMatchObject({ isOpen: true, isLoading: false, extractedText: 'line one' }));
    expect(mocked.extractTextFromImage.mock.calls.map((call) => call[0])).toEqual(['data:image/png;base64,CROP', 'data:image/png;base64,CROP']);
    expect(flow.interactiveOcrState).toMatchObject({ x: 40, y: 50, image: 'data:image/png;base64,CROP' });
  });
});

describe('the viewer\'s callbacks', () => {
  it('saving at a recorded (0, 0) falls back to the centre, clamped to the window', async () => {
    Object.assign(window, { innerWidth: 500, innerHeight: 400 });
    renderPage();
    act(() => flow.setInteractiveOcrState((s) => ({ ...s, isOpen: true, x: 0, y: 0, binding: { type: 'process', identifier: 'gedit' } })));
    act(() => flow.handleOcrCreateNote('read <text>'));
    expect(addNote.mock.calls[0][2]).toMatchObject({
      content: '<p><strong>Extracted Text:</strong></p>\n<p>read &lt;text&gt;</p>\n',
      x: 100,
      y: 100,
      contextBinding: { type: 'process', identifier: 'gedit' },
    });
    expect(flow.interactiveOcrState.isOpen).toBe(false);
    expect(toasts).toEqual([{ title: 'Note Created', message: 'Extracted text saved to notes.', type: 'info', skipHistory: true }]);
  });

  it('translating closes the viewer and asks for the language with the viewer\'s picture', async () => {
    renderPage();
    mocked.executeTextAction.mockResolvedValueOnce('Hola');
    act(() => flow.setInteractiveOcrState((s) => ({ ...s, isOpen: true, image: 'data:image/png;base64,CROP' })));
    act(() => flow.handleOcrTranslate('Hello'));
    expect(flow.interactiveOcrState.isOpen).toBe(false);
    expect(mocked.executeTextAction).toHaveBeenCalledWith('Hello', 'Translate the following text accurately into Spanish.', expect.anything());
    await waitFor(() => expect(addNote).toHaveBeenCalledTimes(1));
  });
});

describe('AI actions', () => {
  it('the newest action wins: the earlier request is aborted and makes no note', async () => {
    renderPage();
    await press('');
    const tasks = deferred<string>();
    mocked.turnIntoTasks.mockReturnValueOnce(tasks.promise);
    mocked.summarizeText.mockResolvedValueOnce('Short version');
    act(() => flow.handleSmartAction('turn_task', 'the text'));
    expect(screen.getByText('Generating tasks...')).toBeTruthy();
    const firstSignal = mocked.turnIntoTasks.mock.calls[0][1] as AbortSignal;

    act(() => flow.handleSmartAction('summarize', 'the text'));
    expect(firstSignal.aborted).toBe(true);
    await waitFor(() => expect(addNote).toHaveBeenCalledTimes(1));
    tasks.resolve('- [ ] late');
    await act(() => tasks.promise);
    expect(addNote).toHaveBeenCalledTimes(1);
    expect(noteContents()[0]).toContain('<strong>Summary of:</strong>');
    expect(noteContents()[0]).toContain('Short version');
    expect(toasts).toEqual([{ title: 'Note Created', message: 'Smart capture saved to notes.', type: 'info', skipHistory: true }]);
  });

  it.each<[string, Error | string, string]>([
    ['its message', new Error('The AI is busy.'), 'The AI is busy.'],
    ['the fallback text', '', 'Failed to generate AI content.'],
  ])('a failure shows %s, and Retry runs the action again', async (_, failure, shown) => {
    renderPage();
    await press('some words');
    mocked.executeTextAction.mockRejectedValueOnce(failure).mockResolvedValueOnce('Better words');
    act(() => flow.handleSmartAction('smart_write', 'some words', 'Fix it'));
    await screen.findByText('Task Failed');
    expect(screen.getByText(shown)).toBeTruthy();
    expect(addNote).not.toHaveBeenCalled();

    fireEvent.click(screen.getByText('Retry'));
    await waitFor(() => expect(addNote).toHaveBeenCalledTimes(1));
    expect(mocked.executeTextAction.mock.calls[1].slice(0, 2)).toEqual(['some words', 'Fix it']);
    expect(flow.aiActionState.active).toBe(false);
  });

  it('Cancel hides the bubble only: the note and the toast still come', async () => {
    renderPage();
    await press('words');
    const answer = deferred<string>();
    mocked.extractKeyPoints.mockReturnValueOnce(answer.promise);
    act(() => flow.handleSmartAction('extract_points', 'words'));
    fireEvent.click(screen.getByLabelText('Cancel'));
    expect(flow.aiActionState.active).toBe(false);
    answer.resolve('- one');
    await waitFor(() => expect(addNote).toHaveBeenCalledTimes(1));
    expect(toasts).toHaveLength(1);
  });

  it.each<[string, string]>([
    ['a handler in markup', '<img src=x onerror="window.__tripwire=1">'],
    ['a script link', '[go](JaVaScRiPt:window.__tripwire=1)'],
    ['an encoded script link', '[go](&#106;avascript:window.__tripwire=1)'],
    ['svg', '<svg onload="window.__tripwire=1"></svg>'],
  ])('an AI answer with %s becomes inert text', async (_, answer) => {
    renderPage();
    await press('');
    mocked.executeSmartAction.mockResolvedValueOnce(answer);
    act(() => flow.handleSmartAction('smart_primary', '', 'Describe the screen', SCREEN));
    await waitFor(() => expect(addNote).toHaveBeenCalledTimes(1));
    expect(executableMarkup(noteContents()[0])).toEqual([]);
    expect(noteContents()[0]).not.toMatch(/href/);
  });

  it('a video note takes the window title as text', async () => {
    renderPage({}, { ...EDITOR, process: 'firefox', title: '<img src=x onerror=alert(1)> - YouTube - Mozilla Firefox', url: undefined });
    await press('');
    act(() => flow.handleSmartAction('smart_youtube', ''));
    expect(executableMarkup(noteContents()[0])).toEqual([]);
    expect(parse(noteContents()[0]).textContent).toContain('Video: <img src=x onerror=alert(1)> - YouTube');
  });
});

describe('the status bubble on the overlay', () => {
  it('registers its zone and holds the floating mode while shown, even with nothing else up', async () => {
    renderPage();
    await waitFor(() => expect(modes.at(-1)).toBe('ghost'));
    act(() => flow.setAiActionState((s) => ({ ...s, active: true, status: 'error', errorMessage: '' })));
    expect(screen.getByText('An unknown error occurred.')).toBeTruthy();
    await waitFor(() => {
      expect(modes.at(-1)).toBe('floating');
      expect(zoneIds.at(-1)).toContain('ai-indicator');
    });
    act(() => flow.setAiActionState((s) => ({ ...s, active: false })));
    await waitFor(() => {
      expect(modes.at(-1)).toBe('ghost');
      expect(zoneIds.at(-1)).not.toContain('ai-indicator');
    });
  });
});

describe('suggestions in the menu', () => {
  async function openCapture(commands: Record<string, FakeCommand> = {}) {
    renderPage(commands);
    await press('');
  }

  it('without a screenshot it says so', async () => {
    await openCapture({ capture_fullscreen: () => ({}) });
    fireEvent.click(screen.getByText('Need a hand?'));
    expect(screen.getByText('No screen capture available to analyze.')).toBeTruthy();
    expect(mocked.generateSmartSuggestion).not.toHaveBeenCalled();
  });

  it('lists three of five, then all; a click runs the suggestion with its address', async () => {
    const suggestion = (label: string) => ({ label, action: `act_${label}`, prompt: `do ${label}` });
    mocked.generateSmartSuggestion.mockResolvedValueOnce({
      primary: { ...suggestion('One'), url: 'example.org/page' },
      additional: ['Two', 'Three', 'Four', 'Five'].map(suggestion),
    });
    await openCapture();
    fireEvent.click(screen.getByText('Need a hand?'));
    await screen.findByText('Primary');
    expect(screen.queryByText('Four')).toBeNull();
    fireEvent.click(screen.getByText('See more (2 more)'));
    expect(screen.getByText('Five')).toBeTruthy();
    expect(screen.getByText('Show less')).toBeTruthy();

    mocked.executeSmartAction.mockResolvedValueOnce('done');
    fireEvent.click(screen.getByText('One'));
    await waitFor(() => expect(addNote).toHaveBeenCalledTimes(1));
    expect(mocked.executeSmartAction).toHaveBeenCalledWith(SCREEN, 'do One', expect.anything());
    expect(addNote.mock.calls[0][2]).toMatchObject({
      contextBinding: { type: 'domain', identifier: 'example.org' },
      suggestedBindings: { domain: 'example.org', url: 'example.org/page' },
    });
  });

  it.each<[string, () => void, string]>([
    ['a failure', () => mocked.generateSmartSuggestion.mockRejectedValueOnce(new Error('down')), 'Failed to analyze screen. Tap to retry.'],
    ['no answer', () => mocked.generateSmartSuggestion.mockResolvedValueOnce(null), 'Could not generate suggestions for this screen.'],
    [
      'a malformed answer',
      () => mocked.generateSmartSuggestion.mockResolvedValueOnce({ primary: {}, additional: 'x' } as never),
      'No specific suggestions found for current view.',
    ],
  ])('%s shows its text, and Retry fetches again', async (_, arrange, text) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    arrange();
    mocked.generateSmartSuggestion.mockResolvedValueOnce({ primary: { label: 'Explain', action: 'explain', prompt: 'p' }, additional: [] });
    await openCapture();
    fireEvent.click(screen.getByText('Need a hand?'));
    await screen.findByText(text);
    fireEvent.click(screen.getByText('Retry'));
    await screen.findByText('Explain');
    errors.mockRestore();
  });

  it('a build without an AI service says so, asks nothing and offers no Retry; nor does a failed action', async () => {
    vi.stubEnv('VITE_API_BASE', '');
    vi.stubEnv('VITE_HOSTED_API_BASE', '');
    await openCapture();
    fireEvent.click(screen.getByText('Need a hand?'));
    expect((await screen.findByRole('alert')).textContent).toBe('No AI service is configured for this program.');
    expect(screen.queryByText('Retry')).toBeNull();
    expect(mocked.generateSmartSuggestion).not.toHaveBeenCalled();

    // The operations themselves fail with the same words (their own tests show it); the bubble
    // that shows such a failure offers no Retry either.
    mocked.summarizeText.mockRejectedValueOnce(new Error('No AI service is configured for this program.'));
    act(() => flow.handleSmartAction('summarize', 'Some text'));
    const bubble = await screen.findByTestId('ai-status-bubble');
    await waitFor(() => expect(bubble.textContent).toContain('No AI service is configured for this program.'));
    expect(screen.queryByText('Retry')).toBeNull();
    expect(screen.getByText('Dismiss')).toBeTruthy();
  });

  it('a tone choice opens the reply writer with the chosen length', async () => {
    renderPage();
    await press('Can we meet?');
    fireEvent.click(screen.getByLabelText('Smart Writer'));
    fireEvent.click(screen.getByText('Rewrite'));
    expect(screen.getByText('Tone for Rewrite')).toBeTruthy();
    fireEvent.click(screen.getByText('Long'));
    fireEvent.click(screen.getByText('Casual'));
    expect(flow.replyAssistantState).toMatchObject({
      isOpen: true,
      text: 'Can we meet?',
      tone: 'casual',
      length: 'long',
      actionId: 'rewrite',
      status: 'generating',
      x: 300,
      y: 200,
      isTargetInputFocused: true,
    });
    expect(flow.smartCaptureState.isOpen).toBe(false);
  });

  it('Escape closes the menu', async () => {
    renderPage();
    await press('');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByTestId('smart-capture-menu')).toBeNull();
  });
});
