import type { ComponentType } from 'react';
import type { ContextBinding } from '../foundation/types';
import { identifyApp } from '../notes';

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

/** The notes' own naming of bindings: the table of known applications and its fallbacks. */
export const identifyBinding: IdentifyApp = identifyApp;
