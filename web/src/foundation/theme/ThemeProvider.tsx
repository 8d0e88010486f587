import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { readUserValue, USER_KEYS, writeUserValue } from '../storage';
import { useUserScope } from '../userScope';

export type ThemeChoice = 'light' | 'dark' | 'system';
export type AppliedTheme = 'light' | 'dark';

export interface ThemeContextValue {
  theme: ThemeChoice;
  setTheme: (theme: ThemeChoice) => void;
  /** The theme on the page; "dark" until the first application. */
  actualTheme: AppliedTheme;
}

const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';

const ThemeContext = createContext<ThemeContextValue | null>(null);

function readThemeChoice(storageId: string): ThemeChoice {
  const stored = readUserValue(USER_KEYS.theme, storageId);
  return stored === 'light' || stored === 'dark' || stored === 'system' ? stored : 'system';
}

function darkSchemeQuery(): MediaQueryList | undefined {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_SCHEME_QUERY) : undefined;
}

/** Keeps the account's light, dark or system choice on the document root as a class. */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const { storageId } = useUserScope();
  const [theme, setTheme] = useState<ThemeChoice>(() => readThemeChoice(storageId));
  const [actualTheme, setActualTheme] = useState<AppliedTheme>('dark');

  useEffect(() => {
    const query = darkSchemeQuery();
    const apply = () => {
      const applied: AppliedTheme = theme === 'system' ? (query?.matches ? 'dark' : 'light') : theme;
      const root = document.documentElement;
      root.classList.remove('light', 'dark');
      root.classList.add(applied);
      setActualTheme(applied);
    };
    apply();
    writeUserValue(USER_KEYS.theme, storageId, theme);
    if (theme !== 'system' || !query) return;
    query.addEventListener('change', apply);
    return () => query.removeEventListener('change', apply);
  }, [theme, storageId]);

  const value = useMemo(() => ({ theme, setTheme, actualTheme }), [theme, actualTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const context = useContext(ThemeContext);
  if (!context) throw new Error('useTheme must be used within ThemeProvider');
  return context;
}
