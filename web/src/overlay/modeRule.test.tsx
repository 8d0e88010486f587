import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../testing/fakeHost';
import { InteractionProvider } from '../foundation/interaction';
import { decideInteractionMode, useInteractionModeRule, type ModeRuleInputs, type OverlayActivity } from './modeRule';

const nothingUp: OverlayActivity = {
  dashboardOpen: false,
  dictionaryOpen: false,
  voiceBusy: false,
  captureMenuOpen: false,
  textViewerOpen: false,
  cropAskOpen: false,
  visibleNoteCount: 0,
  onboardingActive: false,
  welcomeDue: false,
  quickAccessOpen: false,
  showGuideOrb: false,
};

describe('the mode decided from what is open', () => {
  it.each<[string, Partial<OverlayActivity>, string, boolean]>([
    ['nothing up, orb off', {}, 'ghost', false],
    ['the orb alone', { showGuideOrb: true }, 'floating', false],
    ['a visible note', { visibleNoteCount: 1 }, 'floating', false],
    ['voice busy', { voiceBusy: true }, 'floating', false],
    ['the welcome due', { welcomeDue: true }, 'floating', false],
    ['the quick-access panel', { quickAccessOpen: true, showGuideOrb: true }, 'floating', false],
    ['the capture menu: only the menu takes the mouse, but the window comes forward', { captureMenuOpen: true }, 'floating', true],
    ['the dashboard', { dashboardOpen: true, showGuideOrb: true }, 'dashboard', true],
    ['the dictionary', { dictionaryOpen: true }, 'dashboard', true],
    ['the extracted-text viewer', { textViewerOpen: true }, 'dashboard', true],
    ['the crop-and-ask dialog', { cropAskOpen: true }, 'dashboard', true],
    ['onboarding, with notes hidden', { onboardingActive: true, visibleNoteCount: 3 }, 'dashboard', false],
  ])('%s', (_, open, mode, restoreWindow) => {
    expect(decideInteractionMode({ ...nothingUp, ...open })).toEqual({ mode, restoreWindow });
  });
});

describe('the rule on the page', () => {
  let host: FakeHost;
  let modes: string[];
  let windowSteps: string[];

  function Rule(inputs: ModeRuleInputs) {
    useInteractionModeRule(inputs);
    return null;
  }
  const page = (inputs: Partial<ModeRuleInputs>) => (
    <InteractionProvider>
      <Rule userId="u1" showGuideOrb={false} {...inputs} />
    </InteractionProvider>
  );
  const sent = () => act(() => vi.advanceTimersByTimeAsync(40));

  beforeEach(() => {
    vi.useFakeTimers();
    modes = [];
    windowSteps = [];
    host = installFakeHost({ update_interaction_zones: ({ mode }) => void modes.push(mode as string) });
    host.window.show = async () => void windowSteps.push('show');
    host.window.unminimize = async () => void windowSteps.push('unminimize');
    host.window.setAlwaysOnTop = async (value) => void windowSteps.push(`always-on-top ${value}`);
    host.window.setFocus = async () => void windowSteps.push('focus');
  });
  afterEach(() => {
    host.uninstall();
    localStorage.clear();
    vi.useRealTimers();
  });

  it('brings the window forward on every evaluation while a large view stays open', async () => {
    const view = render(page({ dashboardOpen: true }));
    await sent();
    expect(modes).toEqual(['dashboard']);
    expect(windowSteps).toEqual(['show', 'unminimize', 'always-on-top true', 'focus']);

    view.rerender(page({ dashboardOpen: true, visibleNoteCount: 1 }));
    await sent();
    expect(windowSteps).toHaveLength(8);

    view.rerender(page({ visibleNoteCount: 1 }));
    await sent();
    expect(modes).toEqual(['dashboard', 'floating']);
    expect(windowSteps).toHaveLength(8);
  });

  it('a window that cannot be restored is logged, and the mode is set all the same', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    host.window.unminimize = async () => {
      throw new Error('no window');
    };
    render(page({ cropAskOpen: true }));
    await sent();
    expect(modes).toEqual(['dashboard']);
    expect(windowSteps).toEqual(['show']);
    expect(error).toHaveBeenCalledWith('Failed to restore window on activity:', expect.any(Error));
  });

  it('reads the welcome flags only when the rule runs', async () => {
    localStorage.setItem('pivra-has-launched-before_u1', 'true');
    const view = render(page({}));
    await sent();
    expect(modes).toEqual(['floating']);

    localStorage.setItem('pivra-welcome-dismissed_u1', 'true');
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(modes).toEqual(['floating']);

    view.rerender(page({ voiceBusy: true }));
    view.rerender(page({ voiceBusy: false }));
    await sent();
    expect(modes).toEqual(['floating', 'ghost']);
  });
});
