import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SUPPORT_EMAIL } from '../foundation/productLinks';
import { installFirstRunHost, PATIENCE, renderFirstRun, type FirstRunPage } from '../testing/firstRunPage';
import { GuideOrb } from './GuideOrb';

vi.mock('../foundation/sync/cloudSync', () => ({
  pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })),
  registerSyncMerge: vi.fn(() => () => {}),
  subscribeSyncDoc: vi.fn(() => () => {}),
}));

let page: FirstRunPage;
beforeEach(() => {
  page = installFirstRunHost();
  localStorage.setItem('pivra-software-initial-onboarding-completed', 'true');
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  page.host.uninstall();
  localStorage.clear();
});

const panel = () => document.getElementById('guide-orb-shortcuts-panel');
const openPanel = async () => {
  const orb = await screen.findByTitle('Quick Access', {}, { timeout: 10_000 });
  act(() => orb.click());
  await waitFor(() => expect(panel()).toBeTruthy(), PATIENCE);
};
const closed = () => waitFor(() => expect(panel()).toBeNull(), PATIENCE);
const choose = (name: RegExp | string) => act(() => screen.getByRole('button', { name }).click());

describe('the guide orb', () => {
  it('with its setting off and no tutorial it draws nothing and registers no zone', async () => {
    localStorage.setItem('showGuideOrb_u-ada', 'false');
    renderFirstRun(page, <GuideOrb />);
    await waitFor(() => expect(page.modes.length).toBeGreaterThan(0), PATIENCE);
    await waitFor(() => expect(page.hooks.onboarding?.step).toBe('complete'), PATIENCE);
    expect(document.getElementById('guide-orb-container')).toBeNull();
    expect(page.zoneIds()).not.toContain('guide-orb-container');

    act(() => page.hooks.settings.setShowGuideOrb(true));
    await waitFor(() => expect(page.zoneIds()).toContain('guide-orb-container'), PATIENCE);
    act(() => page.hooks.settings.setShowGuideOrb(false));
    await waitFor(() => expect(page.zoneIds()).not.toContain('guide-orb-container'), PATIENCE);
  });

  it('registers its zone around the orb with a margin, and follows a resize', async () => {
    let rect = { x: 900, y: 700, width: 56, height: 56 };
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return this.id === 'guide-orb-container' ? DOMRect.fromRect(rect) : DOMRect.fromRect({ x: 0, y: 0, width: 0, height: 0 });
    });
    renderFirstRun(page, <GuideOrb />);
    const zone = () =>
      page.host.calls
        .filter((call) => call.cmd === 'update_interaction_zones')
        .at(-1)
        ?.args?.zones as Array<{ id: string; x: number; y: number; width: number; height: number }> | undefined;
    await waitFor(() => expect(zone()?.find((z) => z.id === 'guide-orb-container')).toEqual({ id: 'guide-orb-container', x: 892, y: 692, width: 72, height: 72 }), PATIENCE);
    rect = { x: 4, y: 3, width: 56, height: 56 };
    act(() => void window.dispatchEvent(new Event('resize')));
    await waitFor(() => expect(zone()?.find((z) => z.id === 'guide-orb-container')).toEqual({ id: 'guide-orb-container', x: 0, y: 0, width: 72, height: 72 }), PATIENCE);
  });

  it('measures again while the orb springs in, and no more once it holds still', async () => {
    // The orb grows over its first measurements (a scale animation no resize reports), then stays.
    const sizes = [8, 20, 40, 56];
    let measured = 0;
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      if (this.id !== 'guide-orb-container') return DOMRect.fromRect({ x: 0, y: 0, width: 0, height: 0 });
      const side = sizes[Math.min(measured++, sizes.length - 1)]!;
      return DOMRect.fromRect({ x: 900, y: 700, width: side, height: side });
    });
    renderFirstRun(page, <GuideOrb />);
    const zone = () =>
      page.host.calls.filter((call) => call.cmd === 'update_interaction_zones').at(-1)?.args?.zones as Array<{ id: string; width: number }> | undefined;
    await waitFor(() => expect(zone()?.find((z) => z.id === 'guide-orb-container')?.width).toBe(72), PATIENCE);
    // Once two measurements agree, the page is not woken for the orb again.
    await waitFor(() => expect(measured).toBeGreaterThanOrEqual(sizes.length + 1), PATIENCE);
    const still = measured;
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    expect(measured).toBe(still);
  });

  it('the native click-away closes the panel and the next opening starts at the menu; it is armed only while open', async () => {
    const changes: boolean[] = [];
    renderFirstRun(page, <GuideOrb onQuickAccessPanelChange={(open) => changes.push(open)} />);
    await openPanel();
    await waitFor(() => expect(page.clickAway).toEqual([true]), PATIENCE);
    await waitFor(() => expect(page.host.listenerCount('quick_access_click_away')).toBe(1), PATIENCE);
    choose(/Support/);
    expect(screen.getByText('Join community')).toBeTruthy();

    act(() => page.host.emit('quick_access_click_away', null));
    await closed();
    expect(page.clickAway).toEqual([true, false]);
    expect(page.host.listenerCount('quick_access_click_away')).toBe(0);
    expect(changes).toEqual([false, true, false]);

    await openPanel();
    expect(screen.getByRole('button', { name: /Shortcuts/ })).toBeTruthy();
  });

  it.each([
    { into: 'a text field', target: () => document.querySelector('input')!, closes: false },
    { into: 'an editable note', target: () => document.querySelector('[contenteditable]')!, closes: false },
    { into: 'the page', target: () => document.body, closes: true },
  ])('Escape typed into $into closes the panel: $closes', async ({ target, closes }) => {
    renderFirstRun(
      page,
      <>
        <input aria-label="field" />
        <div contentEditable suppressContentEditableWarning>
          text
        </div>
        <GuideOrb />
      </>,
    );
    await openPanel();
    fireEvent.keyDown(target(), { key: 'Escape' });
    if (closes) await closed();
    else expect(panel()).toBeTruthy();
  });

  it('lists only the entries whose action the overlay gives, with the shortcut chip; choosing one runs it and closes', async () => {
    const onStartVoice = vi.fn();
    renderFirstRun(page, <GuideOrb onStartVoice={onStartVoice} onOpenDashboard={vi.fn()} />);
    await openPanel();
    choose(/Shortcuts/);
    const rows = screen.getAllByRole('button').filter((button) => button.querySelector('kbd'));
    expect(rows.map((row) => row.textContent)).toEqual(['Speak Your MindAlt+V', 'DashboardAlt+H']);
    choose(/Speak Your Mind/);
    expect(onStartVoice).toHaveBeenCalledTimes(1);
    await closed();
  });

  it.each([
    ['takes the address', true],
    ['refuses it', false],
  ])('"Email" opens the mail; when the clipboard %s the copy is told: %s', async (_, accepts) => {
    const writeText = vi.fn(async () => {
      if (!accepts) throw new DOMException('Document is not focused.', 'NotAllowedError');
    });
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    renderFirstRun(page, <GuideOrb />);
    await openPanel();
    choose(/Support/);
    choose(/Email/);
    await waitFor(() => expect(writeText).toHaveBeenCalledWith(SUPPORT_EMAIL), PATIENCE);
    await waitFor(() => expect(page.host.calls.some((call) => call.cmd === 'open_external_url')).toBe(true), PATIENCE);
    if (accepts) expect(await screen.findByText('Copied to clipboard!')).toBeTruthy();
    else expect(screen.getByText(SUPPORT_EMAIL)).toBeTruthy();
    expect(screen.queryByText('Copied to clipboard!') !== null).toBe(accepts);
  });
});

describe('mode claims', () => {
  it('the tutorial holds "dashboard" while another writer sets "floating"; the orb then holds "floating"', async () => {
    localStorage.removeItem('pivra-software-initial-onboarding-completed');
    renderFirstRun(page, <GuideOrb />);
    await waitFor(() => expect(page.modes.at(-1)).toBe('dashboard'), PATIENCE);
    act(() => page.hooks.interaction.setInteractionMode('ghost'));
    act(() => page.hooks.interaction.setInteractionMode('floating'));
    // A zone change makes the page send again: that send carries the mode now held.
    act(() => page.hooks.interaction.registerZone('probe', { id: 'probe', x: 1, y: 1, width: 5, height: 5 }));
    await waitFor(() => expect(page.zoneIds()).toContain('probe'), PATIENCE);
    expect(page.modes.at(-1)).toBe('dashboard');

    act(() => page.hooks.onboarding.completeOnboarding());
    act(() => page.hooks.interaction.setInteractionMode('ghost'));
    await waitFor(() => expect(page.modes.at(-1)).toBe('floating'), PATIENCE);
  });
});
