import { render, screen } from '@testing-library/react';
import { AppWindow, Box, Globe, Monitor } from 'lucide-react';
import { describe, expect, it } from 'vitest';
import type { ContextBinding } from '../../foundation/types';
import { AppIcon } from './AppIcon';
import { BRAND_ICONS } from './brandIcons';
import { identifyApp, KNOWN_APPS, lineIcon } from './identifyApp';

const b = (type: ContextBinding['type'], identifier = '', icon?: string): ContextBinding => ({ type, identifier, icon });

describe('identifyApp', () => {
  it.each([
    // type, identifier, app, sub, Icon, color
    ['none', '', 'Global', 'Unbound', Globe, 'text-pv-muted'],
    ['desktop', '', 'Desktop', 'Desktop', Monitor, 'text-purple-500'],
    ['process', 'chrome', 'Google Chrome', 'chrome', BRAND_ICONS.chromium, 'text-emerald-500'],
    ['process', 'chrome.exe', 'Google Chrome', 'chrome.exe', BRAND_ICONS.chromium, 'text-emerald-500'],
    ['window', 'Inbox - Google Chrome', 'Google Chrome', 'Inbox', BRAND_ICONS.chromium, 'text-emerald-500'],
    ['window', 'Inbox - GOOGLE CHROME', 'Google Chrome', 'Inbox', BRAND_ICONS.chromium, 'text-emerald-500'],
    // The ending is removed only at the very end.
    ['window', 'a - Google Chrome b', 'Google Chrome', 'a - Google Chrome b', BRAND_ICONS.chromium, 'text-emerald-500'],
    ['window', ' - Google Chrome', 'Google Chrome', 'Main Window', BRAND_ICONS.chromium, 'text-emerald-500'],
    ['process', 'gimp-2.10', 'Gimp-2.10', 'Main Window', Box, 'text-pv-muted'],
    ['process', '/usr/bin/Gedit', 'Gedit', 'Main Window', Box, 'text-pv-muted'],
    ['domain', 'example.org', 'Example.org', 'Domain', Globe, 'text-blue-400'],
    ['url', 'https://www.example.org/a/b', 'example.org', 'URL', Globe, 'text-blue-400'],
    ['url', 'HTTPS://example.org/a', 'HTTPS:', 'URL', Globe, 'text-blue-400'],
    ['window', 'report', 'Report', 'Main Window', AppWindow, 'text-pv-muted'],
    ['window', 'draft - notes - Gedit', 'Gedit', 'draft - notes', AppWindow, 'text-pv-muted'],
    ['window', 'Editor - Editor', 'Editor', 'Main Window', AppWindow, 'text-pv-muted'],
    ['window', 'application - gedit', 'gedit', 'Main Window', AppWindow, 'text-pv-muted'],
    // Row order decides overlaps.
    ['window', 'code review - slack', 'VS Code', 'code review - slack', lineIcon('code'), 'text-blue-500'],
    ['url', 'https://search.example.com', 'Arc', 'https://search.example.com', Globe, 'text-purple-400'],
    ['process', '1password', 'Password Manager', '1password', lineIcon('key'), 'text-blue-500'],
    ['process', 'libreoffice-writer --word', 'Word Processor', 'libreoffice-writer --word', lineIcon('file-text'), 'text-blue-600'],
    ['process', 'notion', 'Notion', 'notion', lineIcon('book'), 'text-slate-800 dark:text-slate-200'],
    ['window', 'Figma', 'Figma', 'Main Window', BRAND_ICONS.figma, 'text-pink-500'],
  ] as const)('%s %j is %s / %s', (type, identifier, app, sub, Icon, color) => {
    expect(identifyApp(b(type, identifier))).toEqual({ app, sub, Icon, color, resolvedIcon: undefined });
  });

  it('passes the resolved picture through, also for the fixed cases', () => {
    for (const type of ['none', 'desktop', 'process', 'url'] as const) {
      expect(identifyApp(b(type, 'x', 'data:image/png;base64,AA')).resolvedIcon).toBe('data:image/png;base64,AA');
    }
  });

  it('has the 49 rows, each with a drawn icon', () => {
    expect(KNOWN_APPS).toHaveLength(49);
    for (const row of KNOWN_APPS) expect(lineIcon(row.icon as Parameters<typeof lineIcon>[0])).toBeTruthy();
  });
});

describe('AppIcon', () => {
  it('shows a resolved picture first, with no referrer', () => {
    render(<AppIcon {...identifyApp(b('none', '', 'https://icons.example/a.png'))} appName="Global" size={20} className="ml-1" />);
    const img = screen.getByRole('img', { name: 'Global' });
    expect(img.getAttribute('src')).toBe('https://icons.example/a.png');
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(img.getAttribute('width')).toBe('20');
    expect(img.className).toBe('object-contain shrink-0 ml-1');
  });

  it('draws an unknown application as a monogram, Global and Desktop and other colours as the line icon', () => {
    const gedit = identifyApp(b('process', 'gedit'));
    const { container, rerender } = render(<AppIcon {...gedit} appName={gedit.app} size={10} />);
    const monogram = screen.getByTestId('app-monogram');
    expect(monogram.textContent).toBe('GE');
    expect(monogram.style.fontSize).toBe('8px');

    const global = identifyApp(b('none'));
    rerender(<AppIcon {...global} appName={global.app} />);
    expect(screen.queryByTestId('app-monogram')).toBeNull();
    expect(container.querySelector('svg')?.getAttribute('class')).toContain('text-pv-muted');

    rerender(<AppIcon {...gedit} appName={gedit.app} color="text-white" />);
    expect(screen.queryByTestId('app-monogram')).toBeNull();
    expect(container.querySelector('svg')?.getAttribute('class')).toContain('text-white');
  });
});
