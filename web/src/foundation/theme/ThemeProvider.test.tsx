import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UserScopeProvider } from '../userScope';
import { ThemeProvider, useTheme, type ThemeContextValue } from './ThemeProvider';

/** A controllable "(prefers-color-scheme: dark)" query. */
function fakeColorScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal('matchMedia', (text: string) => {
    expect(text).toBe('(prefers-color-scheme: dark)');
    return query;
  });
  return {
    switchTo(next: boolean) {
      dark = next;
      for (const listener of [...listeners]) listener();
    },
    listenerCount: () => listeners.size,
  };
}

let current: ThemeContextValue;
function Probe() {
  current = useTheme();
  return null;
}

function renderTheme(uid: string) {
  return render(
    <UserScopeProvider uid={uid}>
      <ThemeProvider key={uid}>
        <Probe />
      </ThemeProvider>
    </UserScopeProvider>,
  );
}

const rootClasses = () => [...document.documentElement.classList];

beforeEach(() => {
  document.documentElement.className = '';
});
afterEach(() => localStorage.clear());

it('useTheme outside its provider fails with the fixed message', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  expect(() => render(<Probe />)).toThrow('useTheme must be used within ThemeProvider');
});

describe('the stored choice', () => {
  it.each([
    [null, 'system', 'dark'],
    ['sepia', 'system', 'dark'],
    ['light', 'light', 'light'],
    ['dark', 'dark', 'dark'],
  ])('%j reads as %j and applies %j on a dark system', (stored, theme, applied) => {
    fakeColorScheme(true);
    if (stored !== null) localStorage.setItem('pivra-theme_u1', stored);
    renderTheme('u1');
    expect(current.theme).toBe(theme);
    expect(current.actualTheme).toBe(applied);
    expect(rootClasses()).toEqual([applied]);
    expect(localStorage.getItem('pivra-theme_u1')).toBe(theme);
  });
});

it('"system" follows the operating system; a fixed choice does not', () => {
  const scheme = fakeColorScheme(false);
  renderTheme('u1');
  expect(rootClasses()).toEqual(['light']);
  act(() => scheme.switchTo(true));
  expect(rootClasses()).toEqual(['dark']);
  expect(current.actualTheme).toBe('dark');

  act(() => current.setTheme('light'));
  expect(scheme.listenerCount()).toBe(0);
  act(() => scheme.switchTo(false));
  act(() => scheme.switchTo(true));
  expect(rootClasses()).toEqual(['light']);
  expect(localStorage.getItem('pivra-theme_u1')).toBe('light');
});

it('applies each account its own choice', () => {
  fakeColorScheme(false);
  localStorage.setItem('pivra-theme_u1', 'dark');
  localStorage.setItem('pivra-theme_u2', 'light');
  const view = renderTheme('u1');
  expect(rootClasses()).toEqual(['dark']);
  view.rerender(
    <UserScopeProvider uid="u2">
      <ThemeProvider key="u2">
        <Probe />
      </ThemeProvider>
    </UserScopeProvider>,
  );
  expect(rootClasses()).toEqual(['light']);
  expect(localStorage.getItem('pivra-theme_u1')).toBe('dark');
});

it('works where the page has no media queries', () => {
  vi.stubGlobal('matchMedia', undefined);
  renderTheme('u1');
  expect(current.actualTheme).toBe('light');
});
