import type { LucideIcon } from 'lucide-react';
import { Chromium, Figma, Github, Gitlab, Slack, Trello, Twitch, Youtube } from 'lucide-brand-icons';

// The icon set dropped its brand drawings in its 1.x line; these eight come from its last 0.x
// release, kept under another name for them alone. Both draw 24 px lines alike.

export const BRAND_ICONS = {
  chromium: Chromium as unknown as LucideIcon,
  figma: Figma as unknown as LucideIcon,
  github: Github as unknown as LucideIcon,
  gitlab: Gitlab as unknown as LucideIcon,
  slack: Slack as unknown as LucideIcon,
  trello: Trello as unknown as LucideIcon,
  twitch: Twitch as unknown as LucideIcon,
  youtube: Youtube as unknown as LucideIcon,
};
