import {
  Bell,
  Info,
  Keyboard,
  LoaderCircle,
  Mic,
  Palette,
  PanelLeftClose,
  PanelLeftOpen,
  SlidersHorizontal,
  X,
  type LucideIcon,
} from 'lucide-react';
import { motion } from 'motion/react';
import { Suspense, useEffect, useState } from 'react';
import { invokeCommand } from '../../bridge';
import { lazyView } from '../../foundation/lazyViews';
import { DEFAULT_NOTIFICATION_SOUND, playNotificationSound } from '../../foundation/notifications/sounds';
import { useSettings } from '../../foundation/settings/SettingsProvider';
import { readUserJson, readUserValue, sendWindowEvent, writeUserJson, writeUserValue } from '../../foundation/storage';
import { useUpdateAvailability } from '../../foundation/update/updateAvailability';
import { useUserScope } from '../../foundation/userScope';
import { cn } from '../../foundation/utils';
import { loadLegalPages, type LegalPageProps } from '../../site';
import { DASHBOARD_SPRING } from '../DashboardSidebar';
import type { SettingsViewProps } from '../dashboardViews';
import { AboutSection, type LegalPage } from './AboutSection';
import { AppearanceSection } from './AppearanceSection';
import { BehaviorSection } from './BehaviorSection';
import { NotificationsSection } from './NotificationsSection';
import { useKept, type PanelMemory } from './panelMemory';
import { ShortcutsSection } from './ShortcutsSection';
import { VoiceSection } from './VoiceSection';

const PrivacyPolicy = lazyView<LegalPageProps>(loadLegalPages, 'PrivacyPolicy');
const TermsOfService = lazyView<LegalPageProps>(loadLegalPages, 'TermsOfService');

export const SETTINGS_TABS: ReadonlyArray<{ id: string; label: string; icon: LucideIcon }> = [
  { id: 'appearance', label: 'Appearance', icon: Palette },
  { id: 'behavior', label: 'Behavior', icon: SlidersHorizontal },
  { id: 'notifications', label: 'Notifications', icon: Bell },
  { id: 'shortcuts', label: 'Shortcuts', icon: Keyboard },
  { id: 'voice', label: 'Voice', icon: Mic },
  { id: 'about', label: 'About Pivra', icon: Info },
];

function storedPushNotifications(storageId: string): boolean {
  const stored = readUserJson('pushNotifications', storageId);
  return typeof stored === 'boolean' ? stored : true;
}

/**
 * Keeps a notification preference in its per-user key: written whenever it changes and once when
 * the panel is first made, each time followed by the event that pushes the settings copy.
 */
function useWrittenPreference<T>(memory: PanelMemory, key: string, value: T, write: (value: T) => void): void {
  useEffect(() => {
    const mark = `${key}:written`;
    if (memory.has(mark) && memory.get(mark) === value) return;
    write(value);
    memory.set(mark, value);
    sendWindowEvent('pivra-settings-changed');
    // `write` stays the same for the life of the panel.
  }, [memory, key, value]);
}

/** The dashboard's settings: a rail of tabs and the active tab's section. */
export function SettingsPanel({ isOpen, onClose, activeTab, setActiveTab, isExpanded, memory: given }: SettingsViewProps) {
  const [ownMemory] = useState<PanelMemory>(() => new Map());
  const memory = given ?? ownMemory;
  const { storageId } = useUserScope();
  const { dashboardExpanded } = useSettings();
  const update = useUpdateAvailability();
  const { hasUpdate, availableVersion } = update;
  const expanded = isExpanded ?? dashboardExpanded;

  const [collapsed, setCollapsed] = useKept(memory, 'collapsed', false);
  const [legalPage, setLegalPage] = useKept<LegalPage | null>(memory, 'legalPage', null);
  const [version, setVersion] = useKept(memory, 'version', '');
  const [pushNotifications, setPushNotifications] = useKept(memory, 'pushNotifications', () =>
    storedPushNotifications(storageId),
  );
  const [notificationSound, setNotificationSound] = useKept(
    memory,
    'notificationSound',
    () => readUserValue('notificationSound', storageId) || DEFAULT_NOTIFICATION_SOUND,
  );

  useWrittenPreference(memory, 'pushNotifications', pushNotifications, (value) =>
    writeUserJson('pushNotifications', storageId, value),
  );
  useWrittenPreference(memory, 'notificationSound', notificationSound, (value) =>
    writeUserValue('notificationSound', storageId, value),
  );

  useEffect(() => {
    if (memory.has('versionAsked')) return;
    memory.set('versionAsked', true);
    invokeCommand<unknown>('plugin:app|version').then(
      (answer) => {
        if (typeof answer === 'string' && answer) setVersion(answer);
      },
      (error) => console.error('Failed to get app version', error),
    );
  }, [memory, setVersion]);

  const chooseSound = (name: string) => {
    setNotificationSound(name);
    if (name !== 'None') playNotificationSound(name);
  };

  if (!isOpen) return null;

  const aboutTitle = hasUpdate ? `Update ${availableVersion} available` : 'About';
  const LegalView = legalPage === 'privacy' ? PrivacyPolicy : TermsOfService;

  return (
    <div className="absolute inset-0 z-30 flex items-center justify-center bg-pv-bg/40 p-4 backdrop-blur-md">
      <motion.div
        role="region"
        aria-label="Settings"
        initial={{ opacity: 0, scale: 0.95, y: 10 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        exit={{ opacity: 0, scale: 0.95, y: 10 }}
        transition={DASHBOARD_SPRING}
        className={cn(
          'relative flex overflow-hidden rounded-[2rem] border border-pv-border bg-pv-bg shadow-2xl',
          expanded ? 'h-full w-full' : 'h-[75vh] max-h-full min-h-[500px] w-full max-w-4xl',
        )}
      >
        <nav
          aria-label="Settings sections"
          className={cn('flex shrink-0 flex-col gap-1 border-r border-pv-border p-3', collapsed ? 'w-16' : 'w-52')}
        >
          {SETTINGS_TABS.map(({ id, label, icon: Icon }) => {
            const active = id === activeTab;
            const tooltip = id === 'about' ? aboutTitle : label;
            return (
              <button
                key={id}
                type="button"
                aria-label={label}
                aria-pressed={active}
                title={collapsed ? tooltip : undefined}
                onClick={() => setActiveTab(id)}
                className={cn(
                  'relative flex h-10 items-center gap-3 rounded-xl px-3 text-sm font-medium transition-colors',
                  collapsed && 'justify-center',
                  active ? 'bg-pv-accent text-pv-on-accent' : 'text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10',
                )}
              >
                <span className="relative">
                  <Icon size={18} aria-hidden="true" />
                  {id === 'about' && hasUpdate && (
                    <span
                      role="img"
                      aria-label="Update available"
                      className="absolute -top-1 -right-1 size-2 rounded-full bg-red-500"
                    />
                  )}
                </span>
                {!collapsed && <span className="truncate">{label}</span>}
              </button>
            );
          })}
          <button
            type="button"
            aria-label={collapsed ? 'Expand sections' : 'Collapse sections'}
            title={collapsed ? 'Expand sections' : 'Collapse sections'}
            onClick={() => setCollapsed(!collapsed)}
            className="mt-auto flex h-10 items-center justify-center rounded-xl text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10"
          >
            {collapsed ? <PanelLeftOpen size={18} aria-hidden="true" /> : <PanelLeftClose size={18} aria-hidden="true" />}
          </button>
        </nav>

        <div className="relative min-w-0 flex-1 overflow-y-auto p-8">
          {activeTab === 'appearance' && <AppearanceSection />}
          {activeTab === 'behavior' && <BehaviorSection />}
          {activeTab === 'notifications' && (
            <NotificationsSection
              pushNotifications={pushNotifications}
              onTogglePush={() => setPushNotifications(!pushNotifications)}
              notificationSound={notificationSound}
              onChooseSound={chooseSound}
            />
          )}
          {activeTab === 'shortcuts' && <ShortcutsSection />}
          {activeTab === 'voice' && <VoiceSection memory={memory} />}
          {activeTab === 'about' && <AboutSection version={version} update={update} onOpenLegal={setLegalPage} />}
        </div>

        {legalPage && (
          <div className="absolute inset-0 z-10 overflow-y-auto bg-pv-bg">
            <Suspense
              fallback={
                <div className="flex h-full items-center justify-center">
                  <LoaderCircle size={28} className="animate-spin text-pv-accent" aria-hidden="true" />
                </div>
              }
            >
              <LegalView onBack={() => setLegalPage(null)} />
            </Suspense>
          </div>
        )}

        <button
          type="button"
          title="Back to Dashboard"
          aria-label="Back to Dashboard"
          onClick={onClose}
          className="absolute top-4 right-4 z-20 flex size-9 items-center justify-center rounded-full border border-pv-border bg-pv-panel text-pv-muted hover:text-pv-text"
        >
          <X size={16} aria-hidden="true" />
        </button>
      </motion.div>
    </div>
  );
}
