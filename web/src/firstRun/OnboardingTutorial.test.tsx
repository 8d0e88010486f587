import { act, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFirstRunHost, PATIENCE, renderFirstRun, type FirstRunPage } from '../testing/firstRunPage';
import { GuideOrb, type GuideOrbProps } from './GuideOrb';
import { ShortcutBadge } from './OnboardingTutorial';

vi.mock('../foundation/sync/cloudSync', () => ({
  pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })),
  registerSyncMerge: vi.fn(() => () => {}),
  subscribeSyncDoc: vi.fn(() => () => {}),
}));

const DEVICE_DONE = 'pivra-software-initial-onboarding-completed';
const FIRST_BOOT = 'pivra-software-first-boot-recorded';

let page: FirstRunPage;
beforeEach(() => {
  page = installFirstRunHost();
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  page.host.uninstall();
  localStorage.clear();
});

/** Every feature offered, as the overlay passes them once all features exist. */
const allFlags = (): GuideOrbProps => ({
  isNoteOpen: false,
  isVoiceActive: false,
  isSmartCaptureOpen: false,
  isDictionaryOpen: false,
  onCloseVisibleNotes: vi.fn(),
  onCloseVoice: vi.fn(),
  onCloseSmartCapture: vi.fn(),
  onCloseDictionary: vi.fn(),
  onCloseDashboard: vi.fn(),
});

const heading = () => screen.queryByRole('heading', { level: 2 })?.textContent ?? null;
const press = (name: string) => act(() => screen.getByRole('button', { name }).click());

describe('who sees the tutorial', () => {
  it.each([
    ['the device finished it under another account', { [DEVICE_DONE]: 'true' }],
    ['this account completed it', { 'pivra-onboarding-status_u-ada': 'complete' }],
    ['this account skipped it', { 'pivra-onboarding-status_u-ada': 'dismissed' }],
  ])('nobody sees it when %s, and the device remembers', async (_, stored: Record<string, string>) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    renderFirstRun(page, <GuideOrb {...allFlags()} />);
    // The step is seen as the view renders; the provider stores after the render has been committed.
    await waitFor(() => {
      expect(page.hooks.onboarding?.step).toBe('complete');
      expect(localStorage.getItem(DEVICE_DONE)).toBe('true');
    }, PATIENCE);
    expect(page.hooks.onboarding.isActive).toBe(false);
    expect(screen.queryByRole('region', { name: 'Pivra setup' })).toBeNull();
    expect(localStorage.getItem(FIRST_BOOT)).toBe(stored[DEVICE_DONE] ? null : 'true');
  });

  it.each([
    ['nothing stored', null, 'login_success'],
    ['a stored "complete" step', 'complete', 'login_success'],
    ['a reload in "voice"', 'voice', 'voice'],
  ])('signed in with %s it runs at %s', async (_, storedStep, expected) => {
    if (storedStep) localStorage.setItem('pivra-onboarding-step_u-ada', storedStep);
    renderFirstRun(page, <GuideOrb {...allFlags()} />);
    await waitFor(() => {
      expect(page.hooks.onboarding?.step).toBe(expected);
      expect(localStorage.getItem('pivra-onboarding-step_u-ada')).toBe(expected);
    }, PATIENCE);
    expect(page.hooks.onboarding.isActive).toBe(true);
    expect(localStorage.getItem(FIRST_BOOT)).toBe('true');
  });

  it('signed out it starts at "welcome" under "anonymous" and draws no cards', async () => {
    renderFirstRun(page, <GuideOrb {...allFlags()} />, null);
    await waitFor(() => {
      expect(page.hooks.onboarding?.isActive).toBe(true);
      expect(localStorage.getItem('pivra-onboarding-step_anonymous')).toBe('welcome');
    }, PATIENCE);
    expect(page.hooks.onboarding.step).toBe('welcome');
    expect(screen.queryByRole('region', { name: 'Pivra setup' })).toBeNull();
  });

  it('outside its provider the hook says where it belongs', async () => {
    const { useOnboarding } = await import('../foundation/onboarding/OnboardingProvider');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Lonely() {
      useOnboarding();
      return null;
    }
    expect(() => render(<Lonely />)).toThrow('useOnboarding must be used within an OnboardingProvider');
  });
});

describe('the steps', () => {
  it('greets by first name, then the note step: success line while a note is open, Continue stays and closes the notes', async () => {
    const props = allFlags();
    const view = renderFirstRun(page, <GuideOrb {...props} />);
    await waitFor(() => expect(heading()).toBe('Congratulations Ada!'), PATIENCE);
    press('Continue');
    expect(props.onCloseDashboard).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(heading()).toBe('Instant Notes'), PATIENCE);
    expect(screen.getByTestId('shortcut-badge').textContent).toBe('Ctrl+Space');
    expect(screen.queryByRole('button', { name: 'Continue' })).toBeNull();

    view.update(<GuideOrb {...props} isNoteOpen />);
    expect(await screen.findByText("Detected! Click continue when you're ready.", {}, PATIENCE)).toBeTruthy();
    view.update(<GuideOrb {...props} isNoteOpen={false} />);
    await waitFor(() => expect(screen.queryByText("Detected! Click continue when you're ready.")).toBeNull(), PATIENCE);
    press('Continue');
    expect(props.onCloseVisibleNotes).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(page.hooks.onboarding.step).toBe('voice'), PATIENCE);
  });

  it('the voice step on a machine where dictation cannot run: once tried, Continue is offered without the success line', async () => {
    localStorage.setItem('pivra-onboarding-step_u-ada', 'voice');
    const props = allFlags();
    const view = renderFirstRun(page, <GuideOrb {...props} />);
    await waitFor(() => expect(heading()).toBe('Speak your mind'), PATIENCE);
    expect(screen.queryByRole('button', { name: 'Continue' })).toBeNull();

    // The dictation's error shows (no microphone, or no AI service), then the user dismisses it.
    view.update(<GuideOrb {...props} isVoiceUnavailable />);
    await screen.findByRole('button', { name: 'Continue' });
    expect(screen.queryByText('Detected! Nice work.')).toBeNull();
    view.update(<GuideOrb {...props} isVoiceUnavailable={false} />);
    press('Continue');
    expect(props.onCloseVoice).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(heading()).toBe('Smart Capture'), PATIENCE);
  });

  it('passes over a step whose feature the overlay does not offer, also when resumed there', async () => {
    localStorage.setItem('pivra-onboarding-step_u-ada', 'voice');
    const { isVoiceActive: _voice, isSmartCaptureOpen: _capture, ...props } = allFlags();
    renderFirstRun(page, <GuideOrb {...props} />);
    await waitFor(() => expect(page.hooks.onboarding?.step).toBe('zelvo'), PATIENCE);
    expect(heading()).toBe('Zelvo Lookup');
  });

  it('the last step finishes: the orb shows even with its setting off, and the tutorial is complete', async () => {
    localStorage.setItem('pivra-onboarding-step_u-ada', 'guide_orb');
    localStorage.setItem('showGuideOrb_u-ada', 'false');
    renderFirstRun(page, <GuideOrb {...allFlags()} />);
    expect(await screen.findByText('Join Discord', {}, PATIENCE)).toBeTruthy();
    press('Finish setup');
    await waitFor(() => expect(document.getElementById('guide-orb-button')).toBeTruthy(), PATIENCE);
    expect(page.hooks.onboarding.isActive).toBe(false);
    expect(localStorage.getItem('pivra-onboarding-status_u-ada')).toBe('complete');
    expect(localStorage.getItem('pivra-onboarding-status_anonymous')).toBe('complete');
    expect(localStorage.getItem(DEVICE_DONE)).toBe('true');
  });

  it('either skip ends it as dismissed', async () => {
    renderFirstRun(page, <GuideOrb {...allFlags()} />);
    await waitFor(() => expect(heading()).toBe('Congratulations Ada!'), PATIENCE);
    expect(screen.getByRole('region', { name: 'Pivra setup' })).toBeTruthy();
    act(() => screen.getAllByRole('button', { name: 'Skip tutorial' })[0].click());
    await waitFor(() => expect(page.hooks.onboarding.isActive).toBe(false), PATIENCE);
    expect(localStorage.getItem('pivra-onboarding-status_u-ada')).toBe('dismissed');
    expect(screen.queryByRole('region', { name: 'Pivra setup' })).toBeNull();
  });

  it('failing writes are logged with their own warnings and the state changes all the same', async () => {
    renderFirstRun(page, <GuideOrb {...allFlags()} />);
    // Stored before the writes start failing, so the warning below is the new step's.
    await waitFor(() => expect(localStorage.getItem('pivra-onboarding-step_u-ada')).toBe('login_success'), PATIENCE);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const full = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw full;
    });
    act(() => page.hooks.onboarding.setStep('voice'));
    await waitFor(() => expect(warn).toHaveBeenCalledWith('Failed to persist onboarding step:', full), PATIENCE);
    act(() => page.hooks.onboarding.dismissOnboarding());
    expect(warn).toHaveBeenCalledWith('Failed to persist onboarding dismissal:', full);
    expect(page.hooks.onboarding.isActive).toBe(false);
  });
});

it.each([
  ['', []],
  ['Alt+V', ['Alt', '+', 'V']],
  ['CommandOrControl+Shift+K', ['Ctrl', '+', 'Shift', '+', 'K']],
])('the badge of %j shows %j', (shortcut, parts) => {
  const { container } = render(<ShortcutBadge shortcut={shortcut} />);
  expect([...container.querySelectorAll('span span')].map((part) => part.textContent)).toEqual(parts);
  expect(container.childElementCount).toBe(parts.length ? 1 : 0);
});
