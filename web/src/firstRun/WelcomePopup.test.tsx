import { act, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { ADA, installFirstRunHost, renderFirstRun, type FirstRunPage } from '../testing/firstRunPage';
import { WELCOME_DELAY_MS, WelcomePopup } from './WelcomePopup';

vi.mock('../foundation/sync/cloudSync', () => ({
  pushSyncDoc: vi.fn(async () => ({ status: 'skipped' })),
  registerSyncMerge: vi.fn(() => () => {}),
  subscribeSyncDoc: vi.fn(() => () => {}),
}));

const LAUNCHED = 'pivra-has-launched-before_u-ada';
const DISMISSED = 'pivra-welcome-dismissed_u-ada';

let page: FirstRunPage;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  page = installFirstRunHost();
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  page.host.uninstall();
  localStorage.clear();
  vi.useRealTimers();
});

const elapse = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const greeting = () => screen.queryByRole('region', { name: 'Welcome' });

/** Renders the page and lets the account come up, which takes no time on the fake clock. */
async function launch(suppress = false, user = ADA) {
  const view = renderFirstRun(page, <WelcomePopup suppress={suppress} />, user);
  await elapse(0);
  return view;
}

it('says nothing on a first launch; the second launch greets by first name 800 ms in', async () => {
  const first = await launch();
  expect(localStorage.getItem(LAUNCHED)).toBe('true');
  await elapse(5 * WELCOME_DELAY_MS);
  expect(greeting()).toBeNull();
  first.unmount();

  await launch();
  await elapse(WELCOME_DELAY_MS - 50);
  expect(greeting()).toBeNull();
  await elapse(100);
  expect(greeting()?.textContent).toContain('HelloAda');
  expect(greeting()?.textContent).toContain('Pivra is active and ready in the background');
});

it('the box writes the switch-off and clearing it removes it; the greeting stays until closed', async () => {
  localStorage.setItem(LAUNCHED, 'true');
  await launch();
  await elapse(WELCOME_DELAY_MS);
  act(() => page.hooks.interaction.setInteractionMode('ghost'));
  const box = screen.getByRole('checkbox', { name: "Don't show this again" });
  act(() => box.click());
  expect(localStorage.getItem(DISMISSED)).toBe('true');
  act(() => box.click());
  expect(localStorage.getItem(DISMISSED)).toBeNull();
  act(() => box.click());
  await elapse(100);
  expect(page.modes.at(-1)).toBe('floating');
  // Closed, it lets the overlay go (its leaving animation runs on frames the fake clock lacks).
  act(() => screen.getByTitle('Close').click());
  await elapse(100);
  expect(page.modes.at(-1)).toBe('ghost');
  expect(localStorage.getItem(DISMISSED)).toBe('true');
});

it('a switched-off greeting stays away', async () => {
  localStorage.setItem(LAUNCHED, 'true');
  localStorage.setItem(DISMISSED, 'true');
  await launch();
  await elapse(5 * WELCOME_DELAY_MS);
  expect(greeting()).toBeNull();
});

it('held back while the tutorial runs on a first launch, then shown 800 ms after it ends', async () => {
  const view = await launch(true);
  await elapse(5 * WELCOME_DELAY_MS);
  expect(greeting()).toBeNull();
  view.update(<WelcomePopup suppress={false} />);
  await elapse(WELCOME_DELAY_MS - 50);
  expect(greeting()).toBeNull();
  await elapse(100);
  expect(greeting()).toBeTruthy();
});

it('a user without a name is greeted with "Hello there"', async () => {
  localStorage.setItem(LAUNCHED, 'true');
  await launch(false, { ...ADA, displayName: ' ' });
  await elapse(WELCOME_DELAY_MS);
  expect(greeting()?.textContent).toContain('Hellothere');
});
