import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { offersVoiceSettings, type VoiceErrorKind } from './voiceErrors';
import { hudBottomOffset, VoiceHud, type VoiceHudProps } from './VoiceHud';

const rect = (top: number, width = 64, height = 64) => ({ top, width, height }) as DOMRect;

function props(overrides: Partial<VoiceHudProps> = {}): VoiceHudProps {
  return {
    isRecording: false,
    processingState: 'none',
    isPaused: false,
    transcript: '',
    errorMessage: '',
    errorTitle: '',
    onStop: vi.fn(),
    onPause: vi.fn(),
    onResume: vi.fn(),
    onCancel: vi.fn(),
    onRetry: vi.fn(),
    showGuideOrb: false,
    ...overrides,
  };
}

const bubbleText = () => document.getElementById('voice-orb-transcript')?.textContent ?? null;
const wrapper = () => document.getElementById('voice-orb-wrapper') as HTMLElement | null;

afterEach(() => {
  vi.useRealTimers();
  document.getElementById('guide-orb-container')?.remove();
});

describe('place', () => {
  it.each([
    { name: 'orb top 600 in a 1,000 px page', height: 1000, orb: rect(600), offset: 412 },
    { name: 'never lower than 96', height: 1000, orb: rect(950), offset: 96 },
    { name: 'rounded', height: 1000, orb: rect(600.4), offset: 412 },
    { name: 'an empty orb is no orb', height: 1000, orb: rect(600, 0, 0), offset: null },
    { name: 'no orb', height: 1000, orb: null, offset: null },
  ])('$name', ({ height, orb, offset }) => {
    expect(hudBottomOffset(height, orb)).toBe(offset);
  });

  it('without the guide orb 32/32 from the corner; with it 24 from the right, 12 px above the orb, followed', async () => {
    vi.useFakeTimers();
    const view = render(<VoiceHud {...props({ isRecording: true })} />);
    expect(wrapper()?.style.right).toBe('32px');
    expect(wrapper()?.style.bottom).toBe('32px');

    const orb = document.createElement('div');
    orb.id = 'guide-orb-container';
    let top = 600;
    orb.getBoundingClientRect = () => rect(top);
    document.body.append(orb);
    vi.stubGlobal('innerHeight', 1000);
    view.rerender(<VoiceHud {...props({ isRecording: true, showGuideOrb: true })} />);
    expect(wrapper()?.style.right).toBe('24px');
    expect(wrapper()?.style.bottom).toBe('412px');
    top = 500;
    await act(() => vi.advanceTimersByTimeAsync(250));
    expect(wrapper()?.style.bottom).toBe('512px');
    vi.unstubAllGlobals();
  });
});

describe('content', () => {
  it.each([
    { name: 'nothing to show: no display', state: {}, bubble: null, shown: false },
    { name: 'recording, nothing heard yet', state: { isRecording: true }, bubble: 'Listening…' },
    { name: 'a live transcript', state: { isRecording: true, transcript: 'hello there' }, bubble: 'hello there' },
    { name: 'transcribing', state: { processingState: 'cloud' }, bubble: 'Transcribing…' },
    { name: 'the delivered text, shown a while', state: { transcript: 'done' }, bubble: 'done' },
    {
      name: 'an error before everything else',
      state: { processingState: 'error', transcript: 'old', errorTitle: 'Transcription failed', errorMessage: 'Your recording is safe.' },
      bubble: 'Transcription failedYour recording is safe.Retry',
    },
  ] as const)('$name', ({ state, bubble, ...rest }) => {
    render(<VoiceHud {...props(state as Partial<VoiceHudProps>)} />);
    expect(bubbleText()).toBe(bubble);
    expect(wrapper() !== null).toBe('shown' in rest ? rest.shown : true);
  });

  it.each<[VoiceErrorKind, string]>([
    ['transcription', 'Retry'],
    ['unknown', 'Retry'],
    ['no-audio', 'Open Voice Settings'],
    ['no-device', 'Open Voice Settings'],
    ['device-missing', 'Open Voice Settings'],
    ['device-unavailable', 'Open Voice Settings'],
    ['cannot-check', 'Open Voice Settings'],
  ])('an error of kind %s offers %s in the bubble', (kind, offer) => {
    const hud = props({ processingState: 'error', errorMessage: 'x', onOpenSettings: offersVoiceSettings(kind) ? vi.fn() : undefined });
    render(<VoiceHud {...hud} />);
    const bubble = document.getElementById('voice-orb-transcript') as HTMLElement;
    fireEvent.click(within(bubble).getByRole('button', { name: offer }));
    expect(offer === 'Retry' ? hud.onRetry : hud.onOpenSettings).toHaveBeenCalledTimes(1);
  });

  it('an error that no attempt can mend offers only Dismiss, in the bubble and on the orb', () => {
    const hud = props({ processingState: 'error', errorMessage: 'No AI service is configured for this program.', onRetry: undefined });
    render(<VoiceHud {...hud} />);
    expect(screen.queryAllByRole('button').map((button) => button.getAttribute('title'))).toEqual(['Dismiss', 'Dismiss']);
    expect(bubbleText()).toBe('No AI service is configured for this program.');
  });
});

describe('buttons', () => {
  it('both parts take the mouse, and no press reaches the page below', () => {
    const hud = props({ isRecording: true, transcript: 'hi' });
    render(<VoiceHud {...hud} />);
    expect(document.getElementById('voice-orb-transcript')?.classList).toContain('interaction-zone');
    expect(document.getElementById('voice-orb-button')?.classList).toContain('interaction-zone');
    const page = vi.fn();
    for (const type of ['click', 'mousedown', 'pointerdown']) document.addEventListener(type, page);
    const stop = screen.getByRole('button', { name: 'Stop & Transcribe' });
    fireEvent.pointerDown(stop);
    fireEvent.mouseDown(stop);
    fireEvent.click(stop);
    fireEvent.wheel(screen.getByText('hi'));
    for (const type of ['click', 'mousedown', 'pointerdown']) document.removeEventListener(type, page);
    expect(page).not.toHaveBeenCalled();
    expect(hud.onStop).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'recording', state: { isRecording: true }, buttons: ['Pause Recording', 'Stop & Transcribe', 'Cancel'] },
    { name: 'paused', state: { isRecording: true, isPaused: true }, buttons: ['Resume Recording', 'Stop & Transcribe', 'Cancel'] },
    { name: 'an error', state: { processingState: 'error', errorMessage: 'm' }, buttons: ['Dismiss', 'Retry', 'Retry', 'Dismiss'] },
    { name: 'transcribing', state: { processingState: 'cloud' }, buttons: ['Cancel Processing'] },
    { name: 'a delivered text', state: { transcript: 't' }, buttons: [] },
  ] as const)('$name: the buttons', ({ state, buttons }) => {
    render(<VoiceHud {...props(state as Partial<VoiceHudProps>)} />);
    expect(screen.queryAllByRole('button').map((button) => button.getAttribute('title') ?? button.textContent)).toEqual(buttons);
  });

  it.each([
    ['Pause Recording', 'onPause', { isRecording: true }],
    ['Resume Recording', 'onResume', { isRecording: true, isPaused: true }],
    ['Cancel', 'onCancel', { isRecording: true }],
    ['Cancel Processing', 'onCancel', { processingState: 'cloud' }],
  ] as const)('%s calls %s', (label, handler, state) => {
    const hud = props(state as Partial<VoiceHudProps>);
    render(<VoiceHud {...hud} />);
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(hud[handler]).toHaveBeenCalledTimes(1);
  });
});
