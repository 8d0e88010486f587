import {
  Activity, AppWindow, Book, Box, Calculator, Calendar, Camera, Cloud, Code, Compass, Database, FileText, Folder,
  Globe, Grid3x3, Image, Key, Mail, Map, MessageSquare, Monitor, Music, PenTool, Settings, Shield, Terminal, Video,
  type LucideIcon,
} from 'lucide-react';
import type { ContextBinding } from '../../foundation/types';
import { getExeName } from '../../foundation/utils';
import { BRAND_ICONS } from './brandIcons';

// How a note's binding is shown as an application: a name, a second line, a line icon and its
// colour. Well-known applications are recognised by a keyword anywhere in the identifier, the
// first row that matches winning; everything else is named from the identifier itself.

export type AppIconComponent = LucideIcon;

export interface AppInfo {
  app: string;
  sub: string;
  Icon: AppIconComponent;
  /** Style classes of the icon's colour. */
  color: string;
  /** The picture the binding menu resolved for this binding, when it found one. */
  resolvedIcon?: string;
}

const LINE_ICONS = {
  activity: Activity,
  'app-window': AppWindow,
  book: Book,
  box: Box,
  calculator: Calculator,
  calendar: Calendar,
  camera: Camera,
  cloud: Cloud,
  code: Code,
  compass: Compass,
  database: Database,
  'file-text': FileText,
  folder: Folder,
  globe: Globe,
  'grid-3x3': Grid3x3,
  image: Image,
  key: Key,
  mail: Mail,
  map: Map,
  'message-square': MessageSquare,
  monitor: Monitor,
  music: Music,
  'pen-tool': PenTool,
  settings: Settings,
  shield: Shield,
  terminal: Terminal,
  video: Video,
  ...BRAND_ICONS,
} satisfies Record<string, LucideIcon>;

export type AppIconName = keyof typeof LINE_ICONS;

/** The line icon of that name in the icon set. */
export function lineIcon(name: AppIconName): AppIconComponent {
  return LINE_ICONS[name];
}

export const MUTED = 'text-pv-muted';

interface KnownApp {
  words: readonly string[];
  app: string;
  icon: AppIconName;
  color: string;
  /** A window-title ending that the second line drops, matched at the very end in any case. */
  suffix?: string;
  /** The row does not apply when the identifier holds this. */
  unless?: string;
}

/** The well-known applications, in the order they are tried. */
export const KNOWN_APPS: readonly KnownApp[] = [
  { words: ['chrome'], app: 'Google Chrome', icon: 'chromium', color: 'text-emerald-500', suffix: ' - Google Chrome' },
  { words: ['firefox'], app: 'Firefox', icon: 'globe', color: 'text-orange-500', suffix: ' - Mozilla Firefox' },
  { words: ['safari'], app: 'Safari', icon: 'compass', color: 'text-blue-400', suffix: ' - Safari' },
  { words: ['edge', 'msedge'], app: 'Microsoft Edge', icon: 'globe', color: 'text-blue-500', suffix: ' - Microsoft Edge' },
  { words: ['brave'], app: 'Brave', icon: 'globe', color: 'text-orange-600', suffix: ' - Brave' },
  { words: ['opera'], app: 'Opera', icon: 'globe', color: 'text-red-500', suffix: ' - Opera' },
  { words: ['arc'], app: 'Arc', icon: 'globe', color: 'text-purple-400', suffix: ' - Arc' },
  { words: ['code', 'cursor'], app: 'VS Code', icon: 'code', color: 'text-blue-500', suffix: ' - Visual Studio Code' },
  { words: ['webstorm', 'intellij', 'phpstorm', 'pycharm'], app: 'JetBrains IDE', icon: 'code', color: 'text-pink-500' },
  {
    words: ['terminal', 'iterm', 'cmd.exe', 'powershell', 'alacritty', 'kitty'],
    app: 'Terminal',
    icon: 'terminal',
    color: 'text-green-500',
  },
  { words: ['github'], app: 'GitHub', icon: 'github', color: 'text-slate-800 dark:text-slate-200' },
  { words: ['gitlab'], app: 'GitLab', icon: 'gitlab', color: 'text-orange-500' },
  { words: ['docker'], app: 'Docker', icon: 'box', color: 'text-blue-500' },
  { words: ['postman', 'insomnia'], app: 'API Client', icon: 'cloud', color: 'text-orange-500' },
  { words: ['dbeaver', 'datagrip', 'pgadmin', 'tableplus'], app: 'Database', icon: 'database', color: 'text-blue-600' },
  { words: ['figma'], app: 'Figma', icon: 'figma', color: 'text-pink-500', suffix: ' - Figma' },
  { words: ['photoshop'], app: 'Photoshop', icon: 'image', color: 'text-blue-600' },
  { words: ['illustrator'], app: 'Illustrator', icon: 'pen-tool', color: 'text-orange-500' },
  { words: ['premiere', 'after effects', 'resolve'], app: 'Video Editor', icon: 'video', color: 'text-purple-500' },
  { words: ['blender'], app: 'Blender', icon: 'box', color: 'text-orange-500' },
  { words: ['slack'], app: 'Slack', icon: 'slack', color: 'text-purple-500', suffix: ' - Slack' },
  { words: ['discord'], app: 'Discord', icon: 'message-square', color: 'text-indigo-500', suffix: ' - Discord' },
  { words: ['teams'], app: 'Microsoft Teams', icon: 'message-square', color: 'text-indigo-600' },
  { words: ['zoom'], app: 'Zoom', icon: 'video', color: 'text-blue-500' },
  { words: ['telegram'], app: 'Telegram', icon: 'message-square', color: 'text-blue-400' },
  { words: ['whatsapp'], app: 'WhatsApp', icon: 'message-square', color: 'text-green-500' },
  { words: ['mail', 'outlook', 'thunderbird', 'gmail'], app: 'Email', icon: 'mail', color: 'text-blue-500' },
  { words: ['notion'], app: 'Notion', icon: 'book', color: 'text-slate-800 dark:text-slate-200' },
  { words: ['obsidian'], app: 'Obsidian', icon: 'book', color: 'text-purple-500' },
  { words: ['word', 'pages'], app: 'Word Processor', icon: 'file-text', color: 'text-blue-600', unless: '1password' },
  { words: ['excel', 'numbers', 'sheets'], app: 'Spreadsheet', icon: 'grid-3x3', color: 'text-green-600' },
  { words: ['powerpoint', 'keynote'], app: 'Presentation', icon: 'app-window', color: 'text-orange-500' },
  { words: ['calendar'], app: 'Calendar', icon: 'calendar', color: 'text-blue-500' },
  { words: ['trello', 'jira', 'linear', 'asana'], app: 'Project Management', icon: 'trello', color: 'text-blue-500' },
  { words: ['spotify', 'apple music', 'itunes'], app: 'Music', icon: 'music', color: 'text-green-500' },
  { words: ['youtube'], app: 'YouTube', icon: 'youtube', color: 'text-red-500' },
  { words: ['twitch'], app: 'Twitch', icon: 'twitch', color: 'text-purple-500' },
  { words: ['vlc', 'quicktime', 'mpv'], app: 'Media Player', icon: 'video', color: 'text-orange-500' },
  { words: ['explorer', 'finder'], app: 'File Explorer', icon: 'folder', color: 'text-yellow-500' },
  {
    words: ['settings', 'preferences', 'control panel', 'systemsettings'],
    app: 'Settings',
    icon: 'settings',
    color: 'text-slate-500',
  },
  { words: ['calculator', 'calc'], app: 'Calculator', icon: 'calculator', color: 'text-orange-500' },
  { words: ['photos', 'photo'], app: 'Photos', icon: 'image', color: 'text-cyan-400' },
  { words: ['sechealthui', 'windows security', 'security'], app: 'Windows Security', icon: 'shield', color: 'text-blue-500' },
  { words: ['camera'], app: 'Camera', icon: 'camera', color: 'text-zinc-400' },
  { words: ['paint', 'mspaint'], app: 'Paint', icon: 'pen-tool', color: 'text-rose-400' },
  { words: ['notepad'], app: 'Notepad', icon: 'file-text', color: 'text-sky-500' },
  { words: ['maps', 'bingmaps'], app: 'Maps', icon: 'map', color: 'text-emerald-500' },
  { words: ['task manager', 'activity monitor'], app: 'Task Manager', icon: 'activity', color: 'text-blue-500' },
  { words: ['1password', 'bitwarden', 'lastpass', 'keychain'], app: 'Password Manager', icon: 'key', color: 'text-blue-500' },
];

function withoutSuffix(text: string, suffix: string | undefined): string {
  if (!suffix || !text.toLowerCase().endsWith(suffix.toLowerCase())) return text;
  return text.slice(0, text.length - suffix.length);
}

function knownApp(identifier: string): Omit<AppInfo, 'resolvedIcon'> | null {
  const lower = identifier.toLowerCase();
  const row = KNOWN_APPS.find(
    (entry) => entry.words.some((word) => lower.includes(word)) && !(entry.unless && lower.includes(entry.unless)),
  );
  if (!row) return null;
  return { app: row.app, sub: withoutSuffix(identifier, row.suffix), Icon: LINE_ICONS[row.icon], color: row.color };
}

function fallback(type: ContextBinding['type'], identifier: string): Omit<AppInfo, 'resolvedIcon'> {
  switch (type) {
    case 'process':
      return { app: getExeName(identifier), sub: 'Application', Icon: Box, color: MUTED };
    case 'domain':
    case 'url': {
      const host = identifier.replace(/^https?:\/\//, '').replace(/^www\./, '').split('/')[0];
      return { app: host, sub: type === 'domain' ? 'Domain' : 'URL', Icon: Globe, color: 'text-blue-400' };
    }
    default: {
      const pieces = identifier.split(' - ');
      if (pieces.length > 1) {
        return { app: pieces[pieces.length - 1], sub: pieces.slice(0, -1).join(' - '), Icon: AppWindow, color: MUTED };
      }
      return { app: identifier, sub: 'Window', Icon: AppWindow, color: MUTED };
    }
  }
}

const GENERIC_SUBS = new Set(['application', 'window']);

/** The application a binding names, for the binding menu and the notes browser. */
export function identifyApp(binding: ContextBinding): AppInfo {
  const resolvedIcon = binding.icon;
  if (binding.type === 'none') return { app: 'Global', sub: 'Unbound', Icon: Globe, color: MUTED, resolvedIcon };
  if (binding.type === 'desktop') {
    return { app: 'Desktop', sub: 'Desktop', Icon: Monitor, color: 'text-purple-500', resolvedIcon };
  }
  const identifier = binding.identifier ?? '';
  const found = knownApp(identifier) ?? fallback(binding.type, identifier);
  let { app, sub } = found;
  if (sub === '' || sub === app || GENERIC_SUBS.has(sub.toLowerCase())) sub = 'Main Window';
  if (app === getExeName(identifier) || app === identifier) app = app.charAt(0).toUpperCase() + app.slice(1);
  return { app, sub, Icon: found.Icon, color: found.color, resolvedIcon };
}
