import type { ComponentType } from 'react';
import type { ContextBinding } from '../foundation/types';

/** How a note's binding is shown: the application's name and a second line naming the window, page or site. */
export interface AppIdentity {
  app: string;
  sub: string;
  Icon?: ComponentType<{ size?: number; className?: string }>;
  /** Style classes of the icon's colour. */
  color?: string;
  /** A picture of the application that the binding carries, when one was resolved. */
  resolvedIcon?: string;
}

export type IdentifyApp = (binding: ContextBinding) => AppIdentity;

/**
 * Names a binding by what it is bound to, until the table of known applications arrives: the
 * dashboard groups and searches notes by these names.
 */
export const identifyByIdentifier: IdentifyApp = (binding) => {
  const resolvedIcon = (binding as ContextBinding & { icon?: string }).icon;
  const identifier = binding?.identifier ?? '';
  switch (binding?.type) {
    case 'desktop':
      return { app: 'Desktop', sub: '', resolvedIcon };
    case 'process':
    case 'window':
    case 'url':
    case 'domain':
      if (identifier) return { app: identifier, sub: identifier, resolvedIcon };
      break;
  }
  return { app: 'Global', sub: '', resolvedIcon };
};
