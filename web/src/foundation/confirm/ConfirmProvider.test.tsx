import { act, fireEvent, render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { ConfirmProvider, useConfirm, type ConfirmContextValue } from './ConfirmProvider';
import { LAYER } from '../layers';

let current: ConfirmContextValue;
function Probe() {
  current = useConfirm();
  return null;
}

function renderConfirm() {
  return render(
    <ConfirmProvider>
      <Probe />
    </ConfirmProvider>,
  );
}

it('useConfirm outside its provider fails with the fixed message', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useConfirm must be used within ConfirmProvider');
});

it('is closed at first and shows a red "Delete" when the request names no button', () => {
  renderConfirm();
  expect(screen.queryByRole('dialog')).toBeNull();
  act(() => current.confirm({ title: 'Delete note?', message: 'This cannot be undone.', onConfirm: () => {} }));
  expect(screen.getByRole('dialog', { name: 'Delete note?' }).textContent).toContain('This cannot be undone.');
  const button = screen.getByRole('button', { name: 'Delete' });
  expect(button.className).toContain('text-red-700');

  const layer = screen.getByRole('dialog').parentElement!;
  expect(layer.className).toContain('interaction-zone');
  expect(layer.getAttribute('data-interaction-zone')).toBe('true');
  expect(layer.style.zIndex).toBe(String(LAYER.dialogs));
});

it('uses the accent for another style and its own caption', () => {
  renderConfirm();
  act(() => current.confirm({ title: 'Restore?', message: '', onConfirm: () => {}, confirmText: 'Restore', confirmStyle: 'primary' }));
  expect(screen.getByRole('button', { name: 'Restore' }).className).toContain('text-pv-accent');
});

it('runs onConfirm exactly once, however often the leaving button is pressed', () => {
  renderConfirm();
  const onConfirm = vi.fn();
  act(() => current.confirm({ title: 'Delete?', message: '', onConfirm }));
  const button = screen.getByRole('button', { name: 'Delete' });
  fireEvent.click(button);
  fireEvent.click(button);
  expect(onConfirm).toHaveBeenCalledTimes(1);
});

it.each(['backdrop', 'Cancel'])('%s closes without confirming; keys do nothing', (closer) => {
  renderConfirm();
  const onConfirm = vi.fn();
  act(() => current.confirm({ title: 'Delete?', message: '', onConfirm }));
  fireEvent.keyDown(document.body, { key: 'Escape' });
  fireEvent.keyDown(document.body, { key: 'Enter' });
  expect(screen.getByRole('dialog')).toBeTruthy();

  fireEvent.click(closer === 'backdrop' ? screen.getByTestId('confirm-backdrop') : screen.getByRole('button', { name: 'Cancel' }));
  fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
  expect(onConfirm).not.toHaveBeenCalled();
});

it('a second request while open replaces the first, whose callback never runs', () => {
  renderConfirm();
  const first = vi.fn();
  const second = vi.fn();
  act(() => current.confirm({ title: 'First', message: '', onConfirm: first }));
  act(() => current.confirm({ title: 'Second', message: '', onConfirm: second }));
  expect(screen.getByRole('dialog', { name: 'Second' })).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
  expect(first).not.toHaveBeenCalled();
  expect(second).toHaveBeenCalledTimes(1);
});
