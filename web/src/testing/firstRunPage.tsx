import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import type { BackendUser } from '../foundation/auth/authBackend';
import { useAuth } from '../foundation/auth/AuthProvider';
import { useInteraction } from '../foundation/interaction';
import { useOnboarding } from '../foundation/onboarding/OnboardingProvider';
import { AppProviders } from '../foundation/providers/AppProviders';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { createFakeAuthBackend } from './fakeAuthBackend';
import { installFakeHost, type FakeHost } from './fakeHost';

// The account providers around one first-run view, inside a scripted host that records what the
// page tells it: the interaction modes and zones, and the click-away arming.

/** How long a test waits for the page: the first render of a file takes seconds on a loaded machine. */
export const PATIENCE = { timeout: 15_000 };

export const ADA: BackendUser = { uid: 'u-ada', displayName: 'Ada Lovelace', email: 'ada@example.com', photoURL: null };

export interface FirstRunPage {
  host: FakeHost;
  /** The modes sent to the host, in order. */
  modes: string[];
  /** The zone ids of the last send. */
  zoneIds: () => string[];
  /** Every `enabled` the click-away command was given, in order. */
  clickAway: boolean[];
  hooks: {
    onboarding: ReturnType<typeof useOnboarding>;
    settings: ReturnType<typeof useSettings>;
    interaction: ReturnType<typeof useInteraction>;
    auth: ReturnType<typeof useAuth>;
  };
}

export function installFirstRunHost(): FirstRunPage {
  const page = { modes: [] as string[], clickAway: [] as boolean[], lastZones: [] as Array<{ id: string }> };
  const host = installFakeHost({
    consume_pending_deep_links: () => [],
    update_interaction_zones: ({ mode, zones }) => {
      page.modes.push(mode as string);
      page.lastZones = zones as Array<{ id: string }>;
    },
    set_quick_access_click_away: ({ enabled }) => void page.clickAway.push(enabled as boolean),
  });
  const result: FirstRunPage = {
    host,
    modes: page.modes,
    clickAway: page.clickAway,
    zoneIds: () => page.lastZones.map((zone) => zone.id),
    hooks: {} as FirstRunPage['hooks'],
  };
  return result;
}

/** Renders `ui` for `user` (null: signed out) with a probe that exposes the providers' hooks. */
export function renderFirstRun(page: FirstRunPage, ui: ReactNode, user: BackendUser | null = ADA) {
  function Probe() {
    page.hooks.onboarding = useOnboarding();
    page.hooks.settings = useSettings();
    page.hooks.interaction = useInteraction();
    page.hooks.auth = useAuth();
    return null;
  }
  const backend = createFakeAuthBackend(user ? { ...user } : null);
  const wrap = (view: ReactNode) => (
    <AppProviders backend={backend}>
      <Probe />
      {view}
    </AppProviders>
  );
  const result = render(wrap(ui));
  /** The same page with the view given new properties; every provider keeps its state. */
  const update = (view: ReactNode) => result.rerender(wrap(view));
  return { ...result, update, backend };
}
