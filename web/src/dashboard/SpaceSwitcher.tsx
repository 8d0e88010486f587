import { Check, Plus } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { useEffect, useState, type FormEvent } from 'react';
import { useSpaces, type Space } from '../foundation/spaces/SpaceProvider';
import { cn } from '../foundation/utils';

const ALL_SPACES = { name: 'All Spaces', icon: '🌌', color: 'slate-500' } as const;

// Tailwind keeps only the class names it finds written out, so each tint is spelled whole.
const CHIP_TINTS: Record<string, string> = {
  'blue-500': 'bg-blue-500/20 text-blue-500',
  'emerald-500': 'bg-emerald-500/20 text-emerald-500',
  'violet-500': 'bg-violet-500/20 text-violet-500',
  'rose-500': 'bg-rose-500/20 text-rose-500',
  'amber-500': 'bg-amber-500/20 text-amber-500',
  'indigo-500': 'bg-indigo-500/20 text-indigo-500',
};

function SpaceChip({ icon, color }: { icon: string; color?: string }) {
  return (
    <span
      className={cn(
        'flex size-6 shrink-0 items-center justify-center rounded-full text-xs',
        CHIP_TINTS[color ?? 'blue-500'] ?? CHIP_TINTS['blue-500'],
      )}
    >
      {icon}
    </span>
  );
}

const MENU_MOTION = {
  initial: { opacity: 0, y: 10, scale: 0.95 },
  animate: { opacity: 1, y: 0, scale: 1 },
  exit: { opacity: 0, y: 10, scale: 0.95 },
} as const;

/** The header's choice of the active space, with a form for a new one. */
export function SpaceSwitcher() {
  const { spaces, activeSpaceId, setActiveSpaceId, addSpace } = useSpaces();
  const [menuOpen, setMenuOpen] = useState(false);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');

  const active: Pick<Space, 'name' | 'icon' | 'color'> | undefined =
    activeSpaceId === null ? ALL_SPACES : spaces.find((space) => space.id === activeSpaceId);
  const dangling = activeSpaceId !== null && !active;
  useEffect(() => {
    // A space that no longer exists (deleted elsewhere) falls back to all spaces.
    if (dangling) setActiveSpaceId(null);
  }, [dangling, setActiveSpaceId]);
  if (!active) return null;

  const choose = (id: string | null) => {
    setActiveSpaceId(id);
    setMenuOpen(false);
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) return;
    addSpace({ name: trimmed, icon: '🚀', color: 'blue-500', isDefault: false });
    setName('');
    setCreating(false);
  };

  return (
    <div className="relative">
      <button
        type="button"
        title={active.name}
        aria-label="Space"
        aria-expanded={menuOpen}
        onClick={() => setMenuOpen(!menuOpen)}
        className="flex size-10 items-center justify-center rounded-full border border-pv-border bg-pv-panel"
      >
        <SpaceChip icon={active.icon || ALL_SPACES.icon} color={active.color} />
      </button>
      <AnimatePresence>
        {menuOpen && (
          <motion.div
            {...MENU_MOTION}
            role="menu"
            className="absolute top-full left-0 z-50 mt-2 w-56 rounded-2xl border border-pv-border bg-pv-panel p-1.5 shadow-xl"
          >
            <MenuRow label={ALL_SPACES.name} icon={ALL_SPACES.icon} color={ALL_SPACES.color} chosen={activeSpaceId === null} onClick={() => choose(null)} />
            <div className="my-1 border-t border-pv-border" />
            {spaces.map((space) => (
              <MenuRow
                key={space.id}
                label={space.name}
                icon={space.icon}
                color={space.color}
                chosen={space.id === activeSpaceId}
                onClick={() => choose(space.id)}
              />
            ))}
            <div className="mt-1 border-t border-pv-border pt-1">
              {creating ? (
                <form onSubmit={submit} className="flex gap-1 p-1">
                  <input
                    autoFocus
                    value={name}
                    onChange={(event) => setName(event.target.value)}
                    placeholder="Space name..."
                    className="min-w-0 flex-1 rounded-lg border border-pv-border bg-pv-bg px-2 py-1 text-xs text-pv-text outline-none focus:border-pv-accent"
                  />
                  <button type="submit" className="rounded-lg bg-pv-accent px-2 py-1 text-xs font-semibold text-pv-on-accent">
                    Add
                  </button>
                </form>
              ) : (
                <button
                  type="button"
                  onClick={() => setCreating(true)}
                  className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-xs font-medium text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10"
                >
                  <Plus size={14} aria-hidden="true" /> Create Space
                </button>
              )}
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

function MenuRow(props: { label: string; icon: string; color?: string; chosen: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={props.chosen}
      onClick={props.onClick}
      className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm text-pv-text hover:bg-black/5 dark:hover:bg-white/10"
    >
      <SpaceChip icon={props.icon} color={props.color} />
      <span className="min-w-0 flex-1 truncate">{props.label}</span>
      {props.chosen && <Check size={14} className="text-pv-accent" aria-hidden="true" />}
    </button>
  );
}
