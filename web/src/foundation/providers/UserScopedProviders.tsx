import type { ReactNode } from 'react';
import { InteractionProvider } from '../interaction';
import { DictionaryProvider } from '../vocabulary/DictionaryProvider';
import { ConfirmProvider } from '../confirm/ConfirmProvider';
import { NotificationProvider } from '../notifications/NotificationProvider';
import { OnboardingProvider } from '../onboarding/OnboardingProvider';
import { SettingsProvider } from '../settings/SettingsProvider';
import { SpaceProvider } from '../spaces/SpaceProvider';
import { ANONYMOUS_USER_ID } from '../storage';
import { ThemeProvider } from '../theme/ThemeProvider';
import { UserScopeProvider } from '../userScope';

/**
 * Everything that belongs to one account. Keyed by the user id, so a change of account discards
 * the whole chain and every store starts afresh from the new account's keys: no store can write
 * one account's values under another's key.
 *
 * Order from the outside in: settings, theme, notifications, interaction, confirmation,
 * onboarding, spaces, vocabulary.
 */
export function UserScopedProviders({ uid, children }: { uid: string | null; children: ReactNode }) {
  return (
    <UserScopeProvider key={uid ?? ANONYMOUS_USER_ID} uid={uid}>
      <SettingsProvider>
        <ThemeProvider>
          <NotificationProvider>
            <InteractionProvider>
              <ConfirmProvider>
                <OnboardingProvider>
                  <SpaceProvider>
                    <DictionaryProvider>{children}</DictionaryProvider>
                  </SpaceProvider>
                </OnboardingProvider>
              </ConfirmProvider>
            </InteractionProvider>
          </NotificationProvider>
        </ThemeProvider>
      </SettingsProvider>
    </UserScopeProvider>
  );
}
