import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeAudioContext } from '../../testing/fakeAudioContext';
import { sendWindowEvent, type ToastDetail } from '../storage';
import { UserScopeProvider } from '../userScope';
import { NotificationProvider, useNotifications, type NotificationContextValue } from './NotificationProvider';
import { ToastStack } from './ToastStack';

let current: NotificationContextValue;
function Probe() {
  current = useNotifications();
  return null;
}

function renderToasts(uid = 'u1') {
  return render(
    <UserScopeProvider uid={uid}>
      <NotificationProvider>
        <Probe />
        <ToastStack />
      </NotificationProvider>
    </UserScopeProvider>,
  );
}

const toast = (detail: ToastDetail) => act(() => sendWindowEvent('pivra-toast', detail));
const cards = () => screen.queryAllByRole('status');
const audio = () => FakeAudioContext.instances[0];
const playedFrequencies = () => audio()?.oscillators.map((o) => o.frequency.events[0][1]) ?? [];

beforeAll(() => {
  // Cards leave without animating; they still go from the DOM a frame after they leave the list.
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});
beforeEach(() => {
  vi.stubGlobal('AudioContext', FakeAudioContext);
  audio()?.clear();
});
afterEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

it('useNotifications outside its provider fails with the fixed message', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useNotifications must be used within a NotificationProvider');
});

it('shows nothing at all while there is no notification', () => {
  const { container } = renderToasts();
  expect(container.innerHTML).toBe('');
});

it('a plain text detail shows the message without a title, with the blue "i", and plays the sound', () => {
  renderToasts();
  toast('Saved to your notes');
  const [card] = cards();
  expect(card.textContent).toBe('Saved to your notes');
  expect(card.getAttribute('data-notification-type')).toBe('info');
  expect(card.className).toContain('interaction-zone');
  expect(card.querySelector('.lucide-info')).not.toBeNull();
  expect(card.innerHTML).toContain('text-[rgb(59_130_246)]');
  expect(current.notifications[0]).toMatchObject({
    message: 'Saved to your notes',
    title: undefined,
    type: 'info',
    read: false,
    isPopup: true,
    isUserCreated: false,
    skipHistory: false,
  });
  expect(current.notifications[0].id).toMatch(/^\d{13}[0-9a-z]{0,9}$/);
  expect(playedFrequencies()).toEqual([523.25, 659.25, 783.99]);
});

describe('the sound', () => {
  it.each([
    { stored: null, type: 'info', expected: [523.25, 659.25, 783.99] },
    { stored: '', type: 'success', expected: [523.25, 659.25, 783.99] },
    { stored: 'Digital Dew', type: 'error', expected: [587.33, 880] },
    { stored: 'None', type: 'info', expected: [] },
    { stored: 'Air Horn', type: 'info', expected: [] },
    { stored: 'Digital Dew', type: 'system', expected: [] },
  ] as const)('setting $stored, type $type', ({ stored, type, expected }) => {
    if (stored !== null) localStorage.setItem('notificationSound_u1', stored);
    localStorage.setItem('notificationSound_u2', 'Harmony Bell');
    renderToasts('u1');
    toast({ message: 'x', type });
    expect(playedFrequencies()).toEqual(expected);
  });
});

it('shows a title with markup as plain text and the message as text, never as markup', () => {
  renderToasts();
  toast({ title: '<b>Done</b> <img src=x onerror=alert(1)>now', message: '<img src=x onerror=alert(1)> <i>hi</i>', type: 'success' });
  const [card] = cards();
  expect(card.querySelector('img, b, i')).toBeNull();
  expect(within(card).getByText('Done now')).toBeTruthy();
  expect(within(card).getByText('<img src=x onerror=alert(1)> <i>hi</i>')).toBeTruthy();
});

it.each([
  ['<'.repeat(300_000) + 'x', '<'.repeat(300_000) + 'x'],
  ['<a<b>c', 'c'],
  ['<'.repeat(1_000) + 'i>x</i>', 'x'],
])('a title of any length loses only its tags', (title, shown) => {
  renderToasts();
  toast({ title, message: 'm', type: 'info' });
  const [card] = cards();
  expect(within(card).getByText(shown)).toBeTruthy();
});

it.each([
  ['success', 'lucide-circle-check'],
  ['error', 'lucide-circle-x'],
  ['warning', 'lucide-triangle-alert'],
  ['session', 'lucide-timer'],
  ['task', 'lucide-square-check'],
  ['system', 'lucide-info'],
  ['something else', 'lucide-info'],
] as const)('type %s shows %s', (type, iconClass) => {
  renderToasts();
  toast({ message: 'x', type: type as never });
  expect(cards()[0].querySelector(`.${iconClass}`)).not.toBeNull();
});

describe('the action button', () => {
  it.each([
    [{ actionLabel: 'Try again' }],
    [{ actionEvent: 'pivra-voice-retry' as const }],
  ])('is not shown with only %j', (fields) => {
    renderToasts();
    toast({ message: 'Transcription failed', ...fields });
    expect(within(cards()[0]).queryAllByRole('button').map((b) => b.textContent)).toEqual(['']);
  });

  it('sends its event with the notification id and removes the toast at once', async () => {
    renderToasts();
    toast({ message: 'Other', type: 'info' });
    toast({ title: 'Voice', message: 'Transcription failed', type: 'error', actionLabel: 'Try again', actionEvent: 'pivra-voice-retry' });
    const id = current.notifications[0].id;
    const received: unknown[] = [];
    const listener = (event: Event) => received.push((event as CustomEvent).detail);
    window.addEventListener('pivra-voice-retry', listener);

    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    window.removeEventListener('pivra-voice-retry', listener);

    expect(received).toEqual([{ id }]);
    expect(current.notifications.map((n) => n.message)).toEqual(['Other']);
    await waitFor(() => expect(cards().map((c) => c.textContent)).toEqual(['Other']));
  });
});

it('three notifications show newest on top and each leaves 8 s after its own arrival', () => {
  vi.useFakeTimers();
  renderToasts();
  toast('first');
  act(() => vi.advanceTimersByTime(400));
  toast('second');
  act(() => vi.advanceTimersByTime(400));
  toast('third');
  expect(cards().map((c) => c.textContent)).toEqual(['third', 'second', 'first']);
  // What the stack shows; a leaving card lingers in the DOM for its exit animation.
  const messages = () => current.notifications.map((n) => n.message);

  act(() => vi.advanceTimersByTime(8_000 - 800 - 1));
  expect(messages()).toEqual(['third', 'second', 'first']);
  act(() => vi.advanceTimersByTime(1));
  expect(messages()).toEqual(['third', 'second']);
  act(() => vi.advanceTimersByTime(400));
  expect(messages()).toEqual(['third']);
  act(() => vi.advanceTimersByTime(400));
  expect(messages()).toEqual([]);
  act(() => vi.advanceTimersByTime(100));
  expect(document.body.querySelector('[role="status"]')).toBeNull();
});

it("dismissing a toast, and its timer firing later, leaves the others alone", () => {
  vi.useFakeTimers();
  renderToasts();
  toast('first');
  act(() => vi.advanceTimersByTime(1_000));
  toast('second');
  fireEvent.click(within(cards()[1]).getByRole('button', { name: 'Dismiss' }));
  const messages = () => current.notifications.map((n) => n.message);
  expect(messages()).toEqual(['second']);
  act(() => vi.advanceTimersByTime(7_000));
  expect(messages()).toEqual(['second']);
  act(() => vi.advanceTimersByTime(1_000));
  expect(messages()).toEqual([]);
});

it('removes the stale notification keys when it starts', () => {
  localStorage.setItem('pivra-notifications_u1', '[]');
  localStorage.setItem('pivra_notifications', '[]');
  localStorage.setItem('pivra_metrics_daily', '{}');
  localStorage.setItem('fontSize_u1', 'text-lg');
  renderToasts();
  expect(Object.keys(localStorage)).toEqual(['fontSize_u1']);
});
