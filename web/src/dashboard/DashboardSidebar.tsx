import { PanelLeftClose, PanelLeftOpen, Settings, Sparkles, type LucideIcon } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useState, type ReactNode } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { UserAvatar } from '../foundation/ui/UserAvatar';
import { useUpdateAvailability } from '../foundation/update/updateAvailability';
import { cn } from '../foundation/utils';
import type { DashboardTab } from './dashboardViews';

export const DASHBOARD_SPRING = { type: 'spring', damping: 25, stiffness: 300 } as const;

interface SidebarButtonProps {
  label: string;
  icon: LucideIcon | ((props: { size?: number; strokeWidth?: number }) => ReactNode);
  active?: boolean;
  expanded: boolean;
  title?: string;
  onClick: () => void;
  children?: ReactNode;
}

function SidebarButton({ label, icon: Icon, active = false, expanded, title, onClick, children }: SidebarButtonProps) {
  const [hovered, setHovered] = useState(false);
  return (
    <div className="relative" onMouseEnter={() => setHovered(true)} onMouseLeave={() => setHovered(false)}>
      <button
        type="button"
        aria-label={label}
        aria-pressed={active}
        onClick={onClick}
        className={cn(
          'relative flex h-10 w-full items-center gap-3 rounded-full px-3 text-sm font-medium transition-colors',
          expanded ? 'justify-start' : 'justify-center',
          active ? 'bg-pv-accent text-pv-on-accent' : 'text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10',
        )}
      >
        <Icon size={18} strokeWidth={active ? 2.5 : 2} aria-hidden="true" />
        {expanded && <span className="truncate">{label}</span>}
        {children}
      </button>
      <AnimatePresence>
        {/* The page's own tooltip only: a native title beside it showed the same words twice. */}
        {hovered && (!expanded || title) && (
          <motion.span
            role="tooltip"
            initial={{ opacity: 0, y: 5 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: 5 }}
            transition={{ duration: 0.15 }}
            className="pointer-events-none absolute bottom-full left-1/2 z-50 mb-2 -translate-x-1/2 rounded-md bg-gray-900 px-2 py-1 text-xs whitespace-nowrap text-white"
          >
            {title ?? label}
          </motion.span>
        )}
      </AnimatePresence>
    </div>
  );
}

function ProfileAvatar() {
  const { user } = useAuth();
  return <UserAvatar photoURL={user?.photoURL} name={user?.displayName} size={20} />;
}

function AppLogo() {
  const [failed, setFailed] = useState(false);
  if (failed) return <Sparkles size={28} className="text-pv-accent" aria-hidden="true" />;
  return <img src="/app-icon.png" alt="Pivra Logo" className="size-9 rounded-xl" onError={() => setFailed(true)} />;
}

export interface DashboardSidebarProps {
  tabs: DashboardTab[];
  activeTab: string;
  setActiveTab: (id: string) => void;
  showSettings: boolean;
  setShowSettings: (shown: boolean) => void;
  showProfile: boolean;
  setShowProfile: (shown: boolean) => void;
}

/** The dashboard's navigation: its views, then the size toggle, the settings and the account. */
export function DashboardSidebar({
  tabs,
  activeTab,
  setActiveTab,
  showSettings,
  setShowSettings,
  showProfile,
  setShowProfile,
}: DashboardSidebarProps) {
  // Made afresh at each opening, so the sidebar always opens collapsed.
  const [expanded, setExpanded] = useState(false);
  const { hasUpdate, availableVersion } = useUpdateAvailability();

  return (
    <motion.nav
      aria-label="Dashboard"
      initial={{ opacity: 0, x: -20 }}
      animate={{ opacity: 1, x: 0 }}
      transition={{ ...DASHBOARD_SPRING, delay: 0.1 }}
      className={cn(
        'flex h-full shrink-0 flex-col items-stretch justify-between rounded-[2rem] border border-pv-border/60 bg-pv-bg px-2 py-4 transition-[width] duration-300',
        expanded ? 'w-48' : 'w-16',
      )}
    >
      <div className={cn('flex items-center gap-2', expanded ? 'px-2' : 'justify-center')}>
        <AppLogo />
        {expanded && <span className="text-lg font-bold text-pv-text">Pivra</span>}
      </div>

      <div className="flex flex-col gap-1 rounded-[1.5rem] bg-pv-panel p-1">
        {tabs
          .filter((tab) => tab.render)
          .map((tab) => (
            <SidebarButton
              key={tab.id}
              label={tab.label}
              icon={tab.icon}
              expanded={expanded}
              active={tab.id === activeTab && !showSettings}
              onClick={() => {
                setActiveTab(tab.id);
                setShowSettings(false);
                setShowProfile(false);
              }}
            />
          ))}
      </div>

      <div className="flex flex-col gap-1 rounded-[1.5rem] bg-pv-panel p-1">
        <SidebarButton
          label={expanded ? 'Collapse' : 'Expand'}
          icon={expanded ? PanelLeftClose : PanelLeftOpen}
          expanded={expanded}
          onClick={() => setExpanded(!expanded)}
        />
        <SidebarButton
          label="Settings"
          icon={Settings}
          expanded={expanded}
          active={showSettings}
          title={hasUpdate ? `Update ${availableVersion} available` : 'Settings'}
          onClick={() => {
            setShowSettings(!showSettings);
            setShowProfile(false);
          }}
        >
          {hasUpdate && (
            <span aria-label="Update available" className="absolute top-2 right-2 size-2 rounded-full bg-pv-accent" />
          )}
        </SidebarButton>
        <SidebarButton
          label="Profile"
          icon={ProfileAvatar}
          expanded={expanded}
          active={showProfile}
          onClick={() => {
            setShowProfile(!showProfile);
            setShowSettings(false);
          }}
        />
      </div>
    </motion.nav>
  );
}
