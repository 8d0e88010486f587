import { NOTE_COLORS } from '../../foundation/utils';

// The note colours in each place and theme. Every class is written out in full so that the style
// build finds it; a colour outside the list is drawn as white.

type Shades = { note: [string, string]; tabTint: [string, string]; tabText: [string, string] };

const WHITE: Shades = {
  note: ['bg-white', 'bg-[#18181b]'],
  tabTint: ['bg-white/95', 'bg-[#18181b]/95'],
  tabText: ['text-slate-800', 'text-zinc-100'],
};

const SHADES: Record<string, Shades> = {
  'bg-white': WHITE,
  'bg-amber-100': {
    note: ['bg-amber-100', 'bg-amber-500/20'],
    tabTint: ['bg-amber-50/80', 'bg-amber-500/15'],
    tabText: ['text-amber-700', 'text-amber-400'],
  },
  'bg-blue-100': {
    note: ['bg-blue-100', 'bg-blue-500/20'],
    tabTint: ['bg-blue-50/80', 'bg-blue-500/15'],
    tabText: ['text-blue-700', 'text-blue-400'],
  },
  'bg-emerald-100': {
    note: ['bg-emerald-100', 'bg-emerald-500/20'],
    tabTint: ['bg-emerald-50/80', 'bg-emerald-500/15'],
    tabText: ['text-emerald-700', 'text-emerald-400'],
  },
  'bg-rose-100': {
    note: ['bg-rose-100', 'bg-rose-500/20'],
    tabTint: ['bg-rose-50/80', 'bg-rose-500/15'],
    tabText: ['text-rose-700', 'text-rose-400'],
  },
  'bg-purple-100': {
    note: ['bg-purple-100', 'bg-purple-500/20'],
    tabTint: ['bg-purple-50/80', 'bg-purple-500/15'],
    tabText: ['text-purple-700', 'text-purple-400'],
  },
  'bg-slate-100': {
    note: ['bg-slate-100', 'bg-slate-500/20'],
    tabTint: ['bg-slate-50/80', 'bg-slate-500/15'],
    tabText: ['text-slate-700', 'text-slate-400'],
  },
};

const shades = (color: string | undefined) => SHADES[color ?? ''] ?? WHITE;
const pick = (pair: [string, string], dark: boolean) => pair[dark ? 1 : 0];

/** The floating note's colour layer. */
export const noteColorClass = (color: string | undefined, dark: boolean) => pick(shades(color).note, dark);
/** The docked tab's tint over the theme's background. */
export const tabTintClass = (color: string | undefined, dark: boolean) => pick(shades(color).tabTint, dark);
/** The docked tab's text; a colour outside the list keeps the theme's own text colour. */
export const tabTextClass = (color: string | undefined, dark: boolean) =>
  color !== undefined && !(color in SHADES) ? 'text-pv-text' : pick(shades(color).tabText, dark);

/** A swatch's tooltip: "Pure White", else the colour's name. */
export function swatchName(color: string): string {
  return color === 'bg-white' ? 'Pure White' : color.replace('bg-', '').replace('-100', '');
}

export { NOTE_COLORS };
