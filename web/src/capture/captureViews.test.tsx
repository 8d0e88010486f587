import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { InteractionProvider, useInteraction } from '../foundation/interaction';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { CaptureOverlay } from './CaptureOverlay';
import { InteractiveOCROverlay, type InteractiveOCROverlayProps } from './InteractiveOCROverlay';

let host: FakeHost;
let modes: string[];
let drawn: number[][];
let decodes: string[];
let decodeResult: Promise<unknown>;

vi.mock('../foundation/utils', async (original) => ({
  ...(await original<typeof import('../foundation/utils')>()),
  decodePicture: (source: string) => {
    decodes.push(source);
    return decodeResult;
  },
}));

function Standing() {
  const { setInteractionMode } = useInteraction();
  useEffect(() => setInteractionMode('floating'), [setInteractionMode]);
  return null;
}

beforeEach(() => {
  modes = [];
  drawn = [];
  host = installFakeHost({ update_interaction_zones: ({ mode }) => void modes.push(mode as string) });
  Object.assign(window, { innerWidth: 1280, innerHeight: 720 });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return { drawImage: (...args: unknown[]) => drawn.push([...args.slice(1), this.width, this.height] as number[]) } as never;
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement, type?: string) {
    return `data:${type};${this.width}x${this.height}`;
  });
  // A 1,920 × 1,080 screen shown in a 1,280 × 720 window: a monitor scaled by 1.5.
  decodes = [];
  decodeResult = Promise.resolve({ width: 1920, height: 1080 });
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

describe('the capture overlay', () => {
  function renderOverlay(onCapture = vi.fn(), active = true) {
    const view = render(
      <InteractionProvider>
        <Standing />
        <CaptureOverlay active={active} fullScreenImage="data:image/png;base64,U0NSRUVO" onCapture={onCapture} />
      </InteractionProvider>,
    );
    return { onCapture, ...view };
  }

  function drag(from: [number, number], to: [number, number]) {
    const surface = screen.getByTestId('capture-overlay');
    fireEvent.mouseDown(surface, { clientX: from[0], clientY: from[1] });
    fireEvent.mouseMove(surface, { clientX: to[0], clientY: to[1] });
    fireEvent.mouseUp(surface, { clientX: to[0], clientY: to[1] });
  }

  it.each<[string, [number, number], [number, number], string | null, number[] | null]>([
    ['9 × 200 is too thin', [100, 100], [109, 300], null, null],
    ['10 × 10 is enough', [100, 100], [110, 110], 'data:image/png;15x15', [150, 150, 15, 15, 0, 0, 15, 15, 15, 15]],
    ['100 × 50 at (200, 100) is cut at the scale', [200, 100], [300, 150], 'data:image/png;150x75', [300, 150, 150, 75, 0, 0, 150, 75, 150, 75]],
    ['a drag from bottom right selects the same', [300, 150], [200, 100], 'data:image/png;150x75', [300, 150, 150, 75, 0, 0, 150, 75, 150, 75]],
  ])('%s', async (_, from, to, answer, drawing) => {
    const { onCapture } = renderOverlay();
    drag(from, to);
    await waitFor(() => expect(onCapture).toHaveBeenCalledExactlyOnceWith(answer));
    expect(drawn).toEqual(drawing ? [drawing] : []);
  });

  it('cuts from the picture decoded once as it opened, not from the element on screen', async () => {
    const { onCapture } = renderOverlay();
    drag([100, 100], [110, 110]);
    drag([200, 100], [300, 150]);
    await waitFor(() => expect(onCapture).toHaveBeenCalledTimes(2));
    expect(decodes).toEqual(['data:image/png;base64,U0NSRUVO']);
  });

  it('a drag that ends before the picture is decoded waits for it; one that cannot be decoded ends the capture', async () => {
    let finish: (picture: unknown) => void = () => undefined;
    decodeResult = new Promise((resolve) => (finish = resolve));
    const first = renderOverlay();
    drag([200, 100], [300, 150]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(first.onCapture).not.toHaveBeenCalled();
    finish({ width: 1920, height: 1080 });
    await waitFor(() => expect(first.onCapture).toHaveBeenCalledExactlyOnceWith('data:image/png;150x75'));
    first.unmount();

    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    decodeResult = Promise.resolve(null);
    const second = renderOverlay();
    drag([200, 100], [300, 150]);
    await waitFor(() => expect(second.onCapture).toHaveBeenCalledExactlyOnceWith(null));
    expect(drawn).toHaveLength(1);
  });

  it('shows the selection size while dragging and stretches the picture as the crop reads it', () => {
    renderOverlay();
    const surface = screen.getByTestId('capture-overlay');
    fireEvent.mouseDown(surface, { clientX: 10, clientY: 10 });
    fireEvent.mouseMove(surface, { clientX: 130.6, clientY: 60.2 });
    expect(screen.getByText('121 × 50')).toBeTruthy();
    expect((screen.getByAltText('Screen Capture') as HTMLElement).style.objectFit).toBe('fill');
  });

  it('Escape answers null; a mouse up without a drag does nothing', () => {
    const { onCapture } = renderOverlay();
    fireEvent.mouseUp(screen.getByTestId('capture-overlay'), { clientX: 5, clientY: 5 });
    expect(onCapture).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onCapture).toHaveBeenCalledExactlyOnceWith(null);
  });

  it('lifts the overlay to "dashboard" while active and gives way to the standing mode', async () => {
    const onCapture = vi.fn();
    const { rerender } = renderOverlay(onCapture);
    await waitFor(() => expect(modes.at(-1)).toBe('dashboard'));
    rerender(
      <InteractionProvider>
        <Standing />
        <CaptureOverlay active={false} fullScreenImage="" onCapture={onCapture} />
      </InteractionProvider>,
    );
    await waitFor(() => expect(modes.at(-1)).toBe('floating'));
  });
});

describe('the text-recognition viewer', () => {
  const TEXT = '  First line  \n\n   indented Second\nthird LINE\n';
  let copied: string[];

  function renderViewer(props: Partial<InteractiveOCROverlayProps> = {}) {
    const callbacks = { onClose: vi.fn(), onCreateNote: vi.fn(), onSummarize: vi.fn(), onTranslate: vi.fn() };
    render(<InteractiveOCROverlay isOpen image="data:image/png;base64,AA" extractedText={TEXT} isLoading={false} {...callbacks} {...props} />);
    return callbacks;
  }
  const rows = () => screen.queryAllByTestId('ocr-line').map((row) => row.textContent);
  const search = (text: string) => fireEvent.change(screen.getByPlaceholderText('Search extracted text...'), { target: { value: text } });

  beforeEach(() => {
    copied = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void copied.push(text) },
    });
  });

  it('shows each non-empty line once, trimmed and numbered; the raw view keeps the text', () => {
    renderViewer();
    expect(rows()).toEqual(['1First lineClick to Copy', '2indented SecondClick to Copy', '3third LINEClick to Copy']);
    fireEvent.click(screen.getByText('Raw Text'));
    expect((screen.getByLabelText('Raw Text') as HTMLTextAreaElement).value).toBe(TEXT);
  });

  it.each<[string, string[]]>([
    ['LINE', ['First line', 'third LINE']],
    ['line', ['First line', 'third LINE']],
    ['   ', ['First line', 'indented Second', 'third LINE']],
  ])('the search %j finds the same lines in any case', (text, expected) => {
    renderViewer();
    search(text);
    expect(rows().map((row) => row?.replace(/^\d+|Click to Copy$/g, ''))).toEqual(expected);
  });

  it('a search that matches nothing says so, even in the raw view', () => {
    renderViewer();
    fireEvent.click(screen.getByText('Raw Text'));
    search('zebra');
    expect(screen.getByText('No text found matching "zebra"')).toBeTruthy();
  });

  it('a click copies the line and marks it for two seconds', async () => {
    vi.useFakeTimers();
    try {
      renderViewer();
      fireEvent.click(screen.getAllByTestId('ocr-line')[1]);
      expect(copied).toEqual(['indented Second']);
      expect(screen.getByText('Copied!')).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(screen.queryByText('Copied!')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('the actions hand over the whole text; translation remembers the language', () => {
    const callbacks = renderViewer();
    fireEvent.click(screen.getByText('Save as Note'));
    fireEvent.click(screen.getByText('Summarize AI'));
    fireEvent.click(screen.getByTitle('Translate'));
    fireEvent.click(screen.getByText('German'));
    expect(callbacks.onCreateNote).toHaveBeenCalledWith(TEXT);
    expect(callbacks.onSummarize).toHaveBeenCalledWith(TEXT);
    expect(callbacks.onTranslate).toHaveBeenCalledWith(TEXT, 'German');
    expect(screen.queryByText('Translate to')).toBeNull();
  });

  it('while loading the actions are off; a click on the backdrop closes, one in the panel does not', () => {
    const callbacks = renderViewer({ isLoading: true, extractedText: '' });
    expect(screen.getByText('Scanning screenshot for text...')).toBeTruthy();
    for (const label of ['Copy All', 'Save as Note', 'Summarize AI', 'Translate']) {
      expect(screen.getByText(label).closest('button')?.disabled).toBe(true);
    }
    fireEvent.click(screen.getByRole('dialog'));
    expect(callbacks.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('ocr-backdrop'));
    expect(callbacks.onClose).toHaveBeenCalledOnce();
  });
});
