import { act, renderHook } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { sendWindowEvent } from '../storage';
import { useUpdateAvailability } from './updateAvailability';

afterEach(() => localStorage.clear());

it('starts from the stored version and follows each announcement; one without a version reads "available"', () => {
  localStorage.setItem('pivra-update-available-version', '0.3.0');
  const { result } = renderHook(() => useUpdateAvailability());
  expect(result.current).toEqual({ hasUpdate: true, availableVersion: '0.3.0' });

  act(() => sendWindowEvent('pivra-update-availability-changed', { available: false }));
  expect(result.current).toEqual({ hasUpdate: false, availableVersion: null });

  act(() => sendWindowEvent('pivra-update-availability-changed', { available: true }));
  expect(result.current).toEqual({ hasUpdate: true, availableVersion: 'available' });

  act(() => sendWindowEvent('pivra-update-availability-changed', { available: true, version: '0.4.1' }));
  expect(result.current.availableVersion).toBe('0.4.1');
});
