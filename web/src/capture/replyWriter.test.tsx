import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { ActiveContext } from '../bridge';
import * as ai from '../foundation/ai/aiService';
import { InteractionProvider, useInteraction } from '../foundation/interaction';
import { installFakeHost, type FakeCommand, type FakeHost } from '../testing/fakeHost';
import { deferred } from '../testing/deferred';
import { testContext } from '../testing/notes';
import { tonePrompt } from './captureRules';
import { usePanelActions } from './panelActions';
import { placeReplyAssistant, SmartReplyAssistant, type SmartReplyAssistantProps } from './SmartReplyAssistant';
import { useSmartCapture, type SmartCapture, type SmartCaptureInputs } from './useSmartCapture';

vi.mock('../foundation/ai/aiService', () => ({
  executeReplyAction: vi.fn(),
  executeTextAction: vi.fn(),
  executeSmartAction: vi.fn(),
  extractKeyPoints: vi.fn(),
  extractTextFromImage: vi.fn(),
  summarizeText: vi.fn(),
  turnIntoTasks: vi.fn(),
  checkNeedsReply: vi.fn(async () => false),
  generateSmartSuggestion: vi.fn(),
}));

const mocked = vi.mocked(ai);
const MESSAGE = 'Can we meet at 3?';
const context = testContext;
const EDITOR = context({ title: 'chat.txt - gedit', pid: 7 });
const TERMINAL = context({ process: 'xterm', title: 'xterm', pid: 99 });

let host: FakeHost;
let flow: SmartCapture;
let addNote: Mock<SmartCaptureInputs['addNote']>;
let setFront: (context: ActiveContext | null) => void;
let toasts: Array<{ title: string; type: string }>;
let clipboard: string[];

/** With nothing else up the overlay's standing mode is "ghost". */
function NothingUp() {
  const { setInteractionMode } = useInteraction();
  useEffect(() => setInteractionMode('ghost'), [setInteractionMode]);
  return null;
}

function Page({ initial }: { initial: ActiveContext | null }) {
  const [front, setFrontState] = useState(initial);
  setFront = setFrontState;
  flow = useSmartCapture({ activeContext: front, addNote, defaultNoteColor: 'yellow', defaultNoteSize: { width: 400, height: 300 } });
  const panels = usePanelActions({
    capture: flow,
    activeContext: front,
    addNote,
    defaultNoteColor: 'yellow',
    defaultNoteSize: { width: 400, height: 300 },
  });
  return <SmartReplyAssistant {...flow.replyAssistantState} {...panels.replyWriter} />;
}

function renderPage(commands: Record<string, FakeCommand> = {}, front: ActiveContext | null = EDITOR) {
  host = installFakeHost({
    check_text_field_focus: () => false,
    get_open_windows: () => [
      { process: 'gedit', title: 'chat.txt - gedit', pid: 7, path: '/usr/bin/gedit' },
      { process: 'chromium', title: 'Inbox - Mail', pid: 8, path: '/usr/bin/chromium' },
    ],
    focus_window: () => null,
    type_text_at_cursor: () => null,
    update_interaction_zones: () => null,
    ...commands,
  });
  return render(
    <InteractionProvider>
      <NothingUp />
      <Page initial={front} />
    </InteractionProvider>,
  );
}

/** Opens the writer as a tone choice in the menu does, for a menu opened over `menuContext`. */
async function openWriter(actionId = 'draft_reply', menuContext: ActiveContext | null = EDITOR, tone = 'professional') {
  act(() => flow.setSmartCaptureState({ isOpen: true, x: 300, y: 200, text: MESSAGE, context: menuContext, isTargetInputFocused: false }));
  act(() => flow.handleSmartAction('reply_assistant', MESSAGE, tonePrompt(tone, 'medium', actionId)));
  await screen.findByTestId('smart-reply-assistant');
}

/** A request that fails with an abort error once its signal is aborted, as the AI functions do. */
function abortable(signal: AbortSignal | undefined, answer = deferred<string>()) {
  signal?.addEventListener('abort', () => answer.reject(new DOMException('Aborted', 'AbortError')));
  return answer.promise;
}

const onToast = (event: Event) => toasts.push((event as CustomEvent).detail);
const draftBox = () => screen.getByLabelText('Suggested Copy') as HTMLTextAreaElement;
const typed = () => host.calls.filter((call) => call.cmd === 'type_text_at_cursor').map((call) => call.args?.text);

beforeEach(() => {
  addNote = vi.fn<SmartCaptureInputs['addNote']>(() => 'note-1');
  toasts = [];
  clipboard = [];
  window.addEventListener('pivra-toast', onToast);
  Object.assign(window, { innerWidth: 1280, innerHeight: 720 });
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: vi.fn(async (text: string) => void clipboard.push(text)) },
  });
});

afterEach(() => {
  window.removeEventListener('pivra-toast', onToast);
  host?.uninstall();
  vi.restoreAllMocks();
  vi.clearAllMocks();
  vi.useRealTimers();
});

describe('generating the draft', () => {
  it.each([
    ['draft_reply', () => mocked.executeReplyAction, 'Write a reply to the message below'],
    ['rewrite', () => mocked.executeTextAction, 'Rewrite the following text perfectly using a professional tone.'],
  ] as const)('%s asks its own AI function and fills the draft', async (actionId, fn, instruction) => {
    fn().mockResolvedValueOnce('Sure, 3 works.');
    renderPage();
    await openWriter(actionId);
    await waitFor(() => expect(draftBox().value).toBe('Sure, 3 works.'));
    expect(fn()).toHaveBeenCalledWith(MESSAGE, expect.stringContaining(instruction), expect.any(AbortSignal));
    expect(flow.replyAssistantState.status).toBe('success');
    expect(screen.getByText(actionId === 'draft_reply' ? 'Contextual auto-reply' : 'Professional rewriter')).toBeTruthy();
  });

  it.each([
    ['its message', new Error('The AI service is busy.'), 'The AI service is busy.'],
    ['the fall-back text', new Error(''), 'Failed to generate draft.'],
  ])('a failure shows %s, and Try Again asks once more with the shown tone', async (_, failure, text) => {
    mocked.executeReplyAction.mockRejectedValueOnce(failure).mockResolvedValueOnce('Second try.');
    renderPage();
    await openWriter('draft_reply', EDITOR, 'casual');
    await screen.findByText(text);
    fireEvent.click(screen.getByText('Try Again'));
    await waitFor(() => expect(draftBox().value).toBe('Second try.'));
    expect(mocked.executeReplyAction.mock.calls[1][1]).toContain('- Use a casual tone.');
  });

  it('a tone change aborts the running generation; only the newer answer fills the draft', async () => {
    const first = deferred<string>();
    const signals: AbortSignal[] = [];
    mocked.executeReplyAction.mockImplementationOnce((_text, _instruction, signal) => {
      signals.push(signal!);
      return first.promise; // answers late, as a request whose abort came too late would
    });
    mocked.executeReplyAction.mockImplementationOnce(async (_text, _instruction, signal) => {
      signals.push(signal!);
      return 'Friendly answer.';
    });
    renderPage();
    await openWriter();
    await waitFor(() => expect(signals).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Friendly' }));
    await waitFor(() => expect(draftBox().value).toBe('Friendly answer.'));
    expect(signals[0].aborted).toBe(true);
    await act(async () => first.resolve('Stale professional answer.'));
    expect(draftBox().value).toBe('Friendly answer.');
    expect(mocked.executeReplyAction.mock.calls[1][1]).toContain('- Use a friendly tone.');
  });

  it('an AI action started meanwhile aborts the generation, which stays "generating"', async () => {
    let replySignal: AbortSignal | undefined;
    mocked.executeReplyAction.mockImplementationOnce((_text, _instruction, signal) => {
      replySignal = signal;
      return abortable(signal);
    });
    mocked.summarizeText.mockImplementationOnce((_text, signal) => abortable(signal));
    renderPage();
    await openWriter();
    await waitFor(() => expect(replySignal).toBeDefined());
    act(() => flow.handleSmartAction('summarize', 'another text'));
    await waitFor(() => expect(replySignal!.aborted).toBe(true));
    await act(async () => {});
    expect(flow.replyAssistantState.status).toBe('generating');
    expect(screen.getByText('AI is drafting writing...')).toBeTruthy();
  });
});

describe('the panel', () => {
  it.each([
    [100, 100, 1280, 720, { left: 20, top: 60 }],
    [1270, 700, 1280, 720, { left: 860, top: 160 }],
    [640, 300, 1280, 720, { left: 440, top: 160 }],
  ])('a menu at (%i, %i) on %i × %i puts the panel at %o', (x, y, width, height, expected) => {
    expect(placeReplyAssistant(x, y, { width, height })).toEqual(expected);
  });

  function renderPanel(overrides: Partial<SmartReplyAssistantProps> = {}, commands: Record<string, FakeCommand> = {}) {
    host = installFakeHost({ check_text_field_focus: () => false, update_interaction_zones: () => null, ...commands });
    const props: SmartReplyAssistantProps = {
      isOpen: true,
      text: MESSAGE,
      draft: 'A draft.',
      tone: 'professional',
      length: 'medium',
      actionId: 'draft_reply',
      status: 'success',
      x: 300,
      y: 200,
      isTargetInputFocused: false,
      onClose: vi.fn(),
      onRegenerate: vi.fn(),
      onType: vi.fn(async () => {}),
      onSaveAsNote: vi.fn(),
      onUpdateDraftString: vi.fn(),
      ...overrides,
    };
    const view = render(
      <InteractionProvider>
        <SmartReplyAssistant {...props} />
      </InteractionProvider>,
    );
    return { props, view };
  }

  const footer = () =>
    [
      'Save this draft as an overlay note in Pivra',
      'Copy current draft to your system clipboard',
      'Type draft automatically at active system cursor focus point',
    ].map((title) => screen.getByTitle(title) as HTMLButtonElement);

  it.each([
    ['generating', 'A draft.', true],
    ['success', '', true],
    ['success', 'A draft.', false],
  ] as const)('status %s with draft "%s": footer disabled %s', (status, draft, disabled) => {
    renderPanel({ status, draft });
    expect(footer().map((button) => button.disabled)).toEqual([disabled, disabled, disabled]);
  });

  it('tone, length and footer presses leave the keyboard focus where it is', () => {
    const { props } = renderPanel();
    const textarea = draftBox();
    textarea.focus();
    for (const name of ['Casual', 'Long', 'Save as Note', 'Copy Clipboard', 'Magic Type']) {
      // A press whose default is prevented does not move the focus.
      expect(fireEvent.mouseDown(screen.getByRole('button', { name }))).toBe(false);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Long' }));
    expect(props.onRegenerate).toHaveBeenLastCalledWith('professional', 'long');
    fireEvent.click(screen.getByRole('button', { name: 'Casual' }));
    expect(props.onRegenerate).toHaveBeenLastCalledWith('casual', 'long');
    expect(document.activeElement).toBe(textarea);
  });

  it('the focus watch asks every 700 ms while open, turns the bar green on a yes, and stops on close', async () => {
    vi.useFakeTimers();
    let answer = false;
    const { props, view } = renderPanel({}, { check_text_field_focus: () => answer });
    const asks = () => host.calls.filter((call) => call.cmd === 'check_text_field_focus').length;
    await act(async () => {});
    expect(asks()).toBe(1);
    expect(screen.getByText('Waiting for Input Focus')).toBeTruthy();
    expect(screen.getByText('Focus your target message box')).toBeTruthy();
    answer = true;
    await act(async () => vi.advanceTimersByTime(700));
    expect(asks()).toBe(2);
    expect(screen.getByText('Input Focus Active')).toBeTruthy();
    expect(screen.getByText('Ready to auto-write directly')).toBeTruthy();
    view.rerender(
      <InteractionProvider>
        <SmartReplyAssistant {...props} isOpen={false} />
      </InteractionProvider>,
    );
    await act(async () => vi.advanceTimersByTime(3_000));
    expect(asks()).toBe(2);
  });

  it('a failed focus check is logged and leaves the bar as it was', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderPanel({ isTargetInputFocused: true }, {
      check_text_field_focus: () => {
        throw 'no accessibility bus';
      },
    });
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Focus check failed:', 'no accessibility bus'));
    expect(screen.getByText('Input Focus Active')).toBeTruthy();
  });

  it('markers: "Copied!" for 2 s, "Written!" for 3 s, a failed typing back to "Magic Type" and idle after 4 s', async () => {
    vi.useFakeTimers();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const typing = deferred<void>();
    const { props } = renderPanel({ onType: vi.fn(() => typing.promise) });
    const magic = () => footer()[2];

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy Clipboard' })));
    expect(clipboard).toEqual(['A draft.']);
    expect(screen.getByText('Copied!')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(screen.queryByText('Copied!')).toBeNull();

    fireEvent.click(magic());
    expect(props.onType).toHaveBeenCalledWith('A draft.');
    expect(magic().textContent).toBe('Writing...');
    expect(magic().disabled).toBe(true);
    await act(async () => typing.resolve());
    expect(magic().textContent).toBe('Written!');
    await act(async () => vi.advanceTimersByTime(2_999));
    expect(magic().textContent).toBe('Written!');
    await act(async () => vi.advanceTimersByTime(1));
    expect(magic().textContent).toBe('Magic Type');

    vi.mocked(props.onType).mockRejectedValueOnce(new Error('lost'));
    await act(async () => fireEvent.click(magic()));
    expect(errors).toHaveBeenCalledWith('Typing failed:', expect.any(Error));
    expect(magic().textContent).toBe('Magic Type');
    expect(magic().disabled).toBe(false);
  });

  it('holds its zone and a "floating" claim while open, so it takes clicks with nothing else up', async () => {
    const sent: Array<{ mode: string; ids: string[] }> = [];
    renderPage({
      update_interaction_zones: ({ zones, mode }) =>
        void sent.push({ mode: mode as string, ids: (zones as Array<{ id: string }>).map((zone) => zone.id) }),
    });
    mocked.executeReplyAction.mockResolvedValue('Draft.');
    await openWriter();
    await waitFor(() => expect(sent.at(-1)).toEqual({ mode: 'floating', ids: ['smart-reply-assistant'] }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(sent.at(-1)).toEqual({ mode: 'ghost', ids: [] }));
  });
});

describe('Magic Type', () => {
  const TWO_PARAGRAPHS = '# Re: meeting\n\nSure, **3 pm** works.\n\n- bring the *notes*';
  const PLAIN = 'Re: meeting\n\nSure, 3 pm works.\n\n• bring the notes';

  async function draftReady(front: ActiveContext | null, commands: Record<string, FakeCommand>, menuContext = EDITOR) {
    mocked.executeReplyAction.mockResolvedValueOnce(TWO_PARAGRAPHS);
    renderPage(commands, front);
    await openWriter('draft_reply', menuContext);
    await waitFor(() => expect(draftBox().value).toBe(TWO_PARAGRAPHS));
  }

  it('with the target in front and the page unfocused it types the plain text and closes', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    // The overlay held the front while the menu was up; the activation hands it back to the editor.
    await draftReady(TERMINAL, { focus_window: () => void setFront(EDITOR) });
    fireEvent.click(screen.getByRole('button', { name: 'Magic Type' }));
    await waitFor(() => expect(toasts.map((toast) => toast.title)).toContain('Typed Draft!'));
    expect(typed()).toEqual([PLAIN]);
    expect(host.calls.find((call) => call.cmd === 'focus_window')?.args).toEqual({ pid: 7 });
    await waitFor(() => expect(flow.replyAssistantState.isOpen).toBe(false));
  });

  it.each<[string, ActiveContext | null, boolean, Record<string, FakeCommand>, ActiveContext | null, string[]]>([
    ['the focus stays on another process', TERMINAL, false, {}, EDITOR, []],
    ['the overlay keeps the keyboard', EDITOR, true, {}, EDITOR, []],
    [
      'the command is rejected',
      EDITOR,
      false,
      {
        type_text_at_cursor: () => {
          throw 'XTest is missing';
        },
      },
      EDITOR,
      [PLAIN],
    ],
    ['the target is the desktop', context({ process: 'explorer.exe', pid: 3 }), false, {}, context({ process: 'explorer.exe', pid: 3 }), []],
  ])('when %s, "Typing Error" shows, the text is on the clipboard and the panel stays', async (_, front, pageFocused, commands, menuContext, attempts) => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(pageFocused);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await draftReady(front, commands, menuContext!);
    fireEvent.click(screen.getByRole('button', { name: 'Magic Type' }));
    await waitFor(() => expect(toasts.map((toast) => toast.title)).toContain('Typing Error'), { timeout: 5_000 });
    expect(typed()).toEqual(attempts);
    expect(clipboard).toEqual([PLAIN]);
    expect(toasts.find((toast) => toast.title === 'Typing Error')?.type).toBe('error');
    expect(errors).toHaveBeenCalledWith('Typing emulation failed:', expect.anything());
    expect(screen.getByTestId('smart-reply-assistant')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Magic Type' }).textContent).toBe('Magic Type'));
  });
});

describe('Save as Note', () => {
  it.each<[string, ActiveContext, unknown, boolean]>([
    [
      'a browser page binds to its site with suggestions',
      context({ process: 'chromium', title: 'Inbox - Mail', pid: 8, url: 'https://mail.example.com/inbox' }),
      {
        contextBinding: { type: 'domain', identifier: 'mail.example.com' },
        suggestedBindings: { domain: 'mail.example.com', url: 'https://mail.example.com/inbox' },
      },
      true,
    ],
    ['the desktop binds to the desktop and is not refocused', context({ process: 'Explorer.EXE', pid: 3 }), { contextBinding: { type: 'desktop', identifier: '' } }, false],
  ])('%s', async (_, menuContext, binding, refocused) => {
    mocked.executeReplyAction.mockResolvedValueOnce('**Thanks**, <img src=x onerror="alert(1)"> see you.');
    renderPage({}, null);
    await openWriter('draft_reply', menuContext);
    await waitFor(() => expect(flow.replyAssistantState.status).toBe('success'));
    fireEvent.click(screen.getByRole('button', { name: 'Save as Note' }));
    expect(addNote).toHaveBeenCalledTimes(1);
    const [color, size, extra] = addNote.mock.calls[0];
    expect([color, size]).toEqual(['yellow', { width: 400, height: 300 }]);
    // The menu's place, not fitted to the page.
    expect(extra).toMatchObject({ x: 300, y: 200, ...(binding as object) });
    expect(extra?.content).toContain('<strong>Thanks</strong>');
    expect(extra?.content).not.toContain('<img');
    expect(toasts).toContainEqual({
      title: 'Note Created',
      message: 'Replied draft saved to Pivra overlay notes.',
      type: 'success',
      skipHistory: true,
    });
    expect(flow.replyAssistantState.isOpen).toBe(false);
    await act(async () => {});
    expect(host.calls.some((call) => call.cmd === 'focus_window')).toBe(refocused);
  });
});
