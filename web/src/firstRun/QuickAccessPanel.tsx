import {
  ArrowRight,
  BookOpen,
  Camera,
  Check,
  ChevronRight,
  Command,
  FileText,
  LayoutGrid,
  LifeBuoy,
  Mail,
  MessagesSquare,
  Mic,
  X,
  type LucideIcon,
} from 'lucide-react';
import { motion } from 'motion/react';
import type { ReactNode } from 'react';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { SUPPORT_EMAIL } from '../foundation/productLinks';
import { useSupportActions } from '../foundation/support';
import { AppLogo } from '../foundation/ui/AppLogo';
import { cn, formatShortcutForDisplay } from '../foundation/utils';

export type QuickAccessView = 'menu' | 'support' | 'shortcuts';

/** The actions the overlay offers from the shortcuts view; an entry without its action is left out. */
export interface QuickAccessActions {
  onNewNote?: () => void;
  onStartVoice?: () => void;
  onTriggerSmartCapture?: () => void;
  onTriggerZelvo?: () => void;
  onOpenDashboard?: () => void;
}

type ShortcutSetting = 'newNoteShortcut' | 'voiceShortcut' | 'smartCaptureShortcut' | 'lookupShortcut' | 'dashboardShortcut';

const ENTRIES: ReadonlyArray<{
  id: string;
  label: string;
  setting: ShortcutSetting;
  icon: LucideIcon;
  action: keyof QuickAccessActions;
}> = [
  { id: 'note', label: 'Quick Note', setting: 'newNoteShortcut', icon: FileText, action: 'onNewNote' },
  { id: 'voice', label: 'Speak Your Mind', setting: 'voiceShortcut', icon: Mic, action: 'onStartVoice' },
  { id: 'capture', label: 'Smart Capture', setting: 'smartCaptureShortcut', icon: Camera, action: 'onTriggerSmartCapture' },
  { id: 'zelvo', label: 'Zelvo Lookup', setting: 'lookupShortcut', icon: BookOpen, action: 'onTriggerZelvo' },
  { id: 'dashboard', label: 'Dashboard', setting: 'dashboardShortcut', icon: LayoutGrid, action: 'onOpenDashboard' },
];

export const PANEL_ID = 'guide-orb-shortcuts-panel';

const ROW =
  'flex w-full items-center gap-3 rounded-xl border border-pv-border px-3 py-2 text-left font-semibold text-pv-text transition-colors hover:border-pv-accent/60 hover:bg-pv-accent/5';

function ViewHeading({ title, onBack }: { title: string; onBack: () => void }) {
  return (
    <div className="flex items-center justify-between px-1">
      <h3 className="text-xs tracking-[0.18em] text-pv-muted uppercase">{title}</h3>
      <button type="button" title="Back" aria-label="Back" onClick={onBack} className="text-pv-muted hover:text-pv-text">
        <X size={12} aria-hidden="true" />
      </button>
    </div>
  );
}

function SupportRow(props: { icon: ReactNode; tint: 'indigo' | 'blue'; label: string; sub: ReactNode; end: ReactNode; onClick: () => void }) {
  const tint =
    props.tint === 'indigo'
      ? 'bg-[rgb(99_102_241/0.1)] border-[rgb(99_102_241/0.25)] hover:bg-[rgb(99_102_241/0.2)]'
      : 'bg-[rgb(59_130_246/0.1)] border-[rgb(59_130_246/0.25)] hover:bg-[rgb(59_130_246/0.2)]';
  return (
    <button type="button" onClick={props.onClick} className={cn(ROW, 'text-sm', tint)}>
      {props.icon}
      <span className="min-w-0 flex-1">
        <span className="block">{props.label}</span>
        <span className="block truncate text-xs font-normal text-pv-muted">{props.sub}</span>
      </span>
      {props.end}
    </button>
  );
}

function SupportView({ onBack }: { onBack: () => void }) {
  const { copied, openCommunity, emailSupport } = useSupportActions();
  return (
    <>
      <ViewHeading title="Support" onBack={onBack} />
      <SupportRow
        icon={<MessagesSquare size={14} className="text-indigo-500" aria-hidden="true" />}
        tint="indigo"
        label="Discord"
        sub="Join community"
        end={<ArrowRight size={14} className="text-pv-muted" aria-hidden="true" />}
        onClick={openCommunity}
      />
      <SupportRow
        icon={<Mail size={14} className="text-blue-500" aria-hidden="true" />}
        tint="blue"
        label="Email"
        sub={copied ? <span className="text-green-500">Copied to clipboard!</span> : SUPPORT_EMAIL}
        end={
          copied ? (
            <Check size={14} className="text-green-500" aria-label="Copied" />
          ) : (
            <ArrowRight size={14} className="text-pv-muted" aria-hidden="true" />
          )
        }
        onClick={emailSupport}
      />
    </>
  );
}

export interface QuickAccessPanelProps extends QuickAccessActions {
  view: QuickAccessView;
  onViewChange: (view: QuickAccessView) => void;
  /** Runs after a shortcut entry's action: the panel closes. */
  onChosen: () => void;
}

/** The bubble above the guide orb: a menu, the support view and the shortcuts view. */
export function QuickAccessPanel({ view, onViewChange, onChosen, ...actions }: QuickAccessPanelProps) {
  const settings = useSettings();
  const toMenu = () => onViewChange('menu');
  return (
    <motion.div
      id={PANEL_ID}
      role="dialog"
      aria-label="Quick Access"
      initial={{ y: 18, scale: 0.94, opacity: 0 }}
      animate={{ y: 0, scale: 1, opacity: 1 }}
      exit={{ y: 18, scale: 0.94, opacity: 0 }}
      style={{ transformOrigin: 'bottom right' }}
      className="interaction-zone relative flex w-72 flex-col gap-1.5 rounded-2xl border border-pv-border bg-pv-panel p-3 shadow-2xl backdrop-blur-md"
      data-interaction-zone="true"
    >
      {view === 'menu' && (
        <>
          <div className="flex items-center gap-2 border-b border-pv-border/50 px-1 pb-2">
            <AppLogo size={20} className="rounded-md" />
            <span className="text-[10px] font-semibold tracking-[0.2em] text-pv-muted uppercase">Quick Access</span>
          </div>
          {(
            [
              ['support', 'Support', LifeBuoy],
              ['shortcuts', 'Shortcuts', Command],
            ] as const
          ).map(([target, label, Icon]) => (
            <button key={target} type="button" className={cn(ROW, 'text-sm')} onClick={() => onViewChange(target)}>
              <Icon size={14} className="text-pv-accent" aria-hidden="true" />
              <span className="flex-1">{label}</span>
              <ChevronRight size={14} className="text-pv-muted" aria-hidden="true" />
            </button>
          ))}
        </>
      )}
      {view === 'support' && <SupportView onBack={toMenu} />}
      {view === 'shortcuts' && (
        <>
          <ViewHeading title="Shortcuts" onBack={toMenu} />
          {ENTRIES.filter((entry) => actions[entry.action]).map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={cn(ROW, 'text-xs')}
              onClick={() => {
                actions[entry.action]?.();
                onChosen();
              }}
            >
              <entry.icon size={12} className="text-pv-accent" aria-hidden="true" />
              <span className="flex-1">{entry.label}</span>
              <kbd className="rounded border border-pv-border/60 bg-pv-text/5 px-1.5 py-0.5 font-mono text-[9px] text-pv-accent">
                {formatShortcutForDisplay(settings[entry.setting])}
              </kbd>
            </button>
          ))}
        </>
      )}
      <span
        aria-hidden="true"
        className="absolute -bottom-2 right-5 size-4 rotate-45 border-r border-b border-pv-border bg-pv-panel"
      />
    </motion.div>
  );
}
