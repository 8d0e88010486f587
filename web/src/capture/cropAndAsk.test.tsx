import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import * as ai from '../foundation/ai/aiService';
import { InteractionProvider } from '../foundation/interaction';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { deferred } from '../testing/deferred';
import {
  CropAndAskModal,
  cropAskNoteMarkdown,
  DEFAULT_CROP_QUESTION,
  dragTo,
  joinTranscript,
  placeCropAsk,
  questionToSend,
  roomForAnswer,
  type CropAndAskModalProps,
  type VoiceHandler,
} from './CropAndAskModal';
import { usePanelActions, type PanelActionInputs } from './panelActions';
import type { CropAskState } from './useSmartCapture';

vi.mock('../foundation/ai/aiService', () => ({
  analyzeCroppedArea: vi.fn(),
  prepareCroppedArea: vi.fn(async (image: string) => `prepared ${image}`),
}));

const mocked = vi.mocked(ai);
const REGION = 'data:image/png;base64,UkVHSU9O';
const VIEW = { width: 1920, height: 900 };

describe('the rules of crop and ask', () => {
  it.each([
    [2000, 100, { x: 1460, y: 100 }],
    [5, 5, { x: 12, y: 12 }],
    [300, 850, { x: 300, y: 580 }],
  ])('a capture started at (%i, %i) opens the panel at %o', (x, y, expected) => {
    expect(placeCropAsk(x, y, VIEW)).toEqual(expected);
  });

  it.each([
    [500, 900, 246],
    [100, 900, 100],
    // A window too low for the card: the panel goes no higher than 8.
    [300, 400, 8],
  ])('the answer card moves a panel at y %i in a window %i high to %i', (y, height, expected) => {
    expect(roomForAnswer(y, height)).toBe(expected);
  });

  it.each([
    [{ x: 100, y: 100 }, { x: 10, y: 10 }, { x: 90, y: 90 }],
    [{ x: 5, y: 5 }, { x: 10, y: 10 }, { x: 8, y: 8 }],
    [{ x: 1919, y: 899 }, { x: 0, y: 0 }, { x: 1460, y: 700 }],
  ])('a drag to %o with offset %o places the panel at %o', (pointer, offset, expected) => {
    expect(dragTo(pointer, offset, VIEW)).toEqual(expected);
  });

  it.each([
    ['what is this ', 'a chart', 'what is this a chart'],
    ['', '  a chart ', 'a chart'],
    ['what is this', '   ', 'what is this'],
  ])('"%s" joined with the transcript "%s" is "%s"', (question, transcript, expected) => {
    expect(joinTranscript(question, transcript)).toBe(expected);
  });

  it.each([
    ['', DEFAULT_CROP_QUESTION],
    ['   ', ''],
    ['  why red? ', 'why red?'],
  ])('the field "%s" sends "%s"', (field, sent) => {
    expect(questionToSend(field)).toBe(sent);
  });

  it('a saved analysis is the question and the answer', () => {
    expect(cropAskNoteMarkdown('why?', 'Because.')).toBe('**Cropped Screen Analysis**\n\n> Question: *why?*\n\nBecause.');
  });
});

describe('the panel', () => {
  let props: CropAndAskModalProps;
  let rerender: (next: Partial<CropAndAskModalProps>) => void;

  function renderModal(overrides: Partial<CropAndAskModalProps> = {}) {
    props = { isOpen: true, croppedImage: REGION, x: 300, y: 200, onClose: vi.fn(), onSaveToNotes: vi.fn(), ...overrides };
    const view = render(<CropAndAskModal {...props} />);
    rerender = (next) => {
      props = { ...props, ...next };
      view.rerender(<CropAndAskModal {...props} />);
    };
  }

  const field = () => screen.getByLabelText('Question') as HTMLInputElement;
  const send = () => screen.getByRole('button', { name: 'Ask AI' }) as HTMLButtonElement;
  const panelTop = () => parseFloat(screen.getByTestId('crop-and-ask').style.top);

  beforeEach(() => {
    Object.assign(window, { innerWidth: VIEW.width, innerHeight: VIEW.height });
  });
  afterEach(() => vi.clearAllMocks());

  it('asks with the default question, shows the answer as safe HTML and moves up for it', async () => {
    mocked.analyzeCroppedArea.mockResolvedValueOnce('It is a **bar chart**. <img src=x onerror="window.__tripped=1"> [go](javascript:alert(1))');
    renderModal({ y: 500 });
    expect(panelTop()).toBe(500);
    // The picture is prepared as the panel opens, and Ask sends that preparation.
    expect(mocked.prepareCroppedArea).toHaveBeenCalledWith(REGION);
    fireEvent.click(send());
    expect(field().value).toBe(DEFAULT_CROP_QUESTION);
    expect(mocked.prepareCroppedArea).toHaveBeenCalledTimes(1);
    expect(mocked.analyzeCroppedArea).toHaveBeenCalledWith(REGION, DEFAULT_CROP_QUESTION, expect.any(AbortSignal), expect.any(Promise));
    await expect(mocked.analyzeCroppedArea.mock.calls[0][3]).resolves.toBe(`prepared ${REGION}`);
    expect(screen.getByText('Analyzing cropped selection with AI...')).toBeTruthy();
    await waitFor(() => expect(screen.getByText('bar chart').tagName).toBe('STRONG'));
    expect(panelTop()).toBe(246);
    const answer = screen.getByTestId('crop-answer');
    expect(answer.querySelector('img, script, [onerror]')).toBeNull();
    expect(answer.querySelector('a[href^="javascript"]')).toBeNull();
  });

  it('Enter without Shift asks; Shift+Enter and a blank field of spaces send what they should', async () => {
    mocked.analyzeCroppedArea.mockResolvedValue('Answer.');
    renderModal();
    fireEvent.change(field(), { target: { value: '   ' } });
    fireEvent.keyDown(field(), { key: 'Enter', shiftKey: true });
    expect(mocked.analyzeCroppedArea).not.toHaveBeenCalled();
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(mocked.analyzeCroppedArea).toHaveBeenCalledWith(REGION, '', expect.any(AbortSignal), expect.any(Promise));
    await screen.findByText('Answer.');
  });

  it('a failure shows its message with Retry, the question stays, and the earlier answer comes back', async () => {
    mocked.analyzeCroppedArea
      .mockResolvedValueOnce('First answer.')
      .mockRejectedValueOnce(new Error('Server said no: quota exceeded'))
      .mockRejectedValueOnce(new Error(''))
      .mockResolvedValueOnce('Retried answer.');
    renderModal();
    fireEvent.change(field(), { target: { value: 'what colour?' } });
    fireEvent.click(send());
    await screen.findByText('First answer.');
    fireEvent.click(send());
    await screen.findByText('Server said no: quota exceeded');
    expect(field().value).toBe('what colour?');
    expect(screen.getByText('First answer.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('Failed to analyze cropped area.');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('Retried answer.');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(mocked.analyzeCroppedArea.mock.calls.map((call) => call[1])).toEqual(Array(4).fill('what colour?'));
  });

  it('asking is refused while a request runs; an answer after close and reopen never shows', async () => {
    const late = deferred<string>();
    mocked.analyzeCroppedArea.mockReturnValueOnce(late.promise).mockResolvedValueOnce('Answer for the second region.');
    renderModal();
    fireEvent.click(send());
    expect(send().disabled).toBe(true);
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(mocked.analyzeCroppedArea).toHaveBeenCalledTimes(1);
    const firstSignal = mocked.analyzeCroppedArea.mock.calls[0][2]!;

    rerender({ isOpen: false });
    expect(firstSignal.aborted).toBe(true);
    rerender({ isOpen: true, croppedImage: 'data:image/png;base64,U0VDT05E', x: 40, y: 60 });
    expect(field().value).toBe('');
    expect(screen.queryByTestId('crop-answer')).toBeNull();
    await act(async () => late.resolve('Answer for the first region.'));
    expect(screen.queryByText('Answer for the first region.')).toBeNull();
    expect(screen.queryByTestId('crop-answer')).toBeNull();

    fireEvent.click(send());
    await screen.findByText('Answer for the second region.');
    expect(screen.queryByText('Answer for the first region.')).toBeNull();
  });

  it('Copy puts the Markdown on the clipboard and Save Note hands sanitised HTML, each with its marker', async () => {
    vi.useFakeTimers();
    const written: string[] = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void written.push(text) },
    });
    mocked.analyzeCroppedArea.mockResolvedValueOnce('A **red** <b onclick="x()">bar</b>.');
    renderModal();
    fireEvent.change(field(), { target: { value: 'which bar?' } });
    await act(async () => fireEvent.click(send()));
    fireEvent.click(screen.getByTitle('Copy Answer'));
    expect(written).toEqual(['A **red** <b onclick="x()">bar</b>.']);
    expect(screen.getByText('Copied')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Save as Note'));
    const html = vi.mocked(props.onSaveToNotes).mock.calls[0][0];
    expect(html).toContain('<strong>Cropped Screen Analysis</strong>');
    expect(html).toContain('<em>which bar?</em>');
    expect(html).toContain('<strong>red</strong>');
    const saved = document.createElement('template');
    saved.innerHTML = html;
    expect(saved.content.querySelector('[onclick]')).toBeNull();
    expect(screen.getByText('Saved')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(screen.queryByText('Copied')).toBeNull();
    expect(screen.queryByText('Saved')).toBeNull();
    expect(screen.getByTestId('crop-and-ask')).toBeTruthy();
    vi.useRealTimers();
  });

  it('drags by the card but not from its field, within the window', () => {
    renderModal();
    fireEvent.mouseDown(field(), { clientX: 320, clientY: 300 });
    fireEvent.mouseMove(window, { clientX: 600, clientY: 600 });
    expect(panelTop()).toBe(200);
    fireEvent.mouseDown(screen.getByAltText('Cropped Selection'), { clientX: 320, clientY: 230 });
    fireEvent.mouseMove(window, { clientX: 1900, clientY: 240 });
    expect(screen.getByTestId('crop-and-ask').style.left).toBe('1460px');
    expect(panelTop()).toBe(210);
    fireEvent.mouseUp(window);
    fireEvent.mouseMove(window, { clientX: 100, clientY: 100 });
    expect(panelTop()).toBe(210);
  });

  describe('the dictated question', () => {
    let handler: VoiceHandler | null;
    const voice = (overrides: Partial<CropAndAskModalProps> = {}) => ({
      registerVoiceHandler: vi.fn((next: VoiceHandler | null) => void (handler = next)),
      onStartVoice: vi.fn(),
      onStopVoice: vi.fn(),
      ...overrides,
    });
    const mic = () => screen.getByRole('button', { name: /dictat/i }) as HTMLButtonElement;

    it('a transcript joins the typed question; the handler is freed on close', () => {
      renderModal(voice());
      fireEvent.change(field(), { target: { value: 'what is this ' } });
      act(() => handler!('  a chart  '));
      expect(field().value).toBe('what is this a chart');
      act(() => handler!('   '));
      expect(field().value).toBe('what is this a chart');
      rerender({ isOpen: false });
      expect(handler).toBeNull();
    });

    it.each([
      ['idle', { isVoiceRecording: false }, false, 'Dictate your question', false, false],
      ['recording', { isVoiceRecording: true }, false, 'Stop dictation', false, true],
      ['transcribing', { voiceProcessingState: 'cloud' }, false, 'Dictate your question', true, false],
      ['asking', {}, true, 'Dictate your question', true, true],
    ] as const)('%s: the microphone and send buttons', async (_, state, asking, tooltip, micDisabled, sendDisabled) => {
      mocked.analyzeCroppedArea.mockReturnValue(new Promise(() => {}));
      renderModal(voice(state));
      if (asking) fireEvent.click(send());
      expect(mic().title).toBe(tooltip);
      expect(mic().disabled).toBe(micDisabled);
      expect(send().disabled).toBe(sendDisabled);
    });

    it('while recording the field shows the live words, is read-only, and Enter does not ask', () => {
      renderModal(voice({ isVoiceRecording: true, voiceTranscript: ' and this ' }));
      act(() => handler!('what is'));
      expect(field().value).toBe('what is and this');
      expect(field().readOnly).toBe(true);
      fireEvent.keyDown(field(), { key: 'Enter' });
      expect(mocked.analyzeCroppedArea).not.toHaveBeenCalled();
      fireEvent.click(mic());
      expect(props.onStopVoice).toHaveBeenCalled();
    });
  });
});

describe('the App\'s part', () => {
  let host: FakeHost;
  let addNote: Mock<PanelActionInputs['addNote']>;
  let panels: ReturnType<typeof usePanelActions>;
  let crop: CropAskState;
  const toasts: unknown[] = [];
  const onToast = (event: Event) => toasts.push((event as CustomEvent).detail);

  function Glue({ recording, cancel }: { recording: boolean; cancel: () => void }) {
    const [state, setCropAskState] = useState<CropAskState>({ isOpen: true, croppedImage: REGION, x: 1800, y: 850 });
    crop = state;
    panels = usePanelActions({
      capture: {
        smartCaptureState: { isOpen: false, x: 0, y: 0, text: '', context: null },
        replyAssistantState: {} as never,
        setReplyAssistantState: vi.fn(),
        generateAssistantReply: vi.fn(),
        cropAskState: state,
        setCropAskState,
      },
      activeContext: { process: 'chromium', title: 'Mail', pid: 8, x: 0, y: 0, width: 1, height: 1, is_minimized: false, url: 'https://mail.example.com' },
      addNote,
      defaultNoteColor: 'blue',
      defaultNoteSize: { width: 0, height: 250 },
      isVoiceRecording: recording,
      onCancelVoice: cancel,
    });
    return null;
  }

  beforeEach(() => {
    host = installFakeHost({ update_interaction_zones: () => null });
    addNote = vi.fn(() => 'note-1');
    toasts.length = 0;
    window.addEventListener('pivra-toast', onToast);
    Object.assign(window, { innerWidth: VIEW.width, innerHeight: VIEW.height });
  });
  afterEach(() => {
    window.removeEventListener('pivra-toast', onToast);
    host.uninstall();
  });

  it('saves an unbound note placed on the page, whatever window was in front', () => {
    render(
      <InteractionProvider>
        <Glue recording={false} cancel={vi.fn()} />
      </InteractionProvider>,
    );
    act(() => panels.cropAsk.onSaveToNotes('<p>answer</p>'));
    // A width of 0 counts as the 400-pixel fall-back.
    expect(addNote).toHaveBeenCalledWith('blue', { width: 0, height: 250 }, { content: '<p>answer</p>', x: 1520, y: 650 });
    expect(toasts).toEqual([{ title: 'Note Saved', message: 'Cropped screen analysis saved to notes.', type: 'info', skipHistory: true }]);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('closing while recording is %s cancels the dictation %i time(s) first', (recording, cancels) => {
    const order: string[] = [];
    const cancel = vi.fn(() => order.push(`cancel while open: ${crop.isOpen}`));
    render(
      <InteractionProvider>
        <Glue recording={recording} cancel={cancel} />
      </InteractionProvider>,
    );
    act(() => panels.cropAsk.onClose());
    expect(cancel).toHaveBeenCalledTimes(cancels);
    if (recording) expect(order).toEqual(['cancel while open: true']);
    expect(crop.isOpen).toBe(false);
  });
});
