import { ChevronRight, Globe, Link, Loader2, Monitor, Plus, Sparkles, X } from 'lucide-react';
import { AnimatePresence, motion } from 'motion/react';
import { memo, useEffect, useRef, useState, type FormEvent, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { invokeCommand, type ActiveContext, type OpenWindowEntry } from '../../bridge';
import { useInteractionModeClaim } from '../../foundation/interaction';
import type { ContextBinding, NoteRecord } from '../../foundation/types';
import { cleanWindowTitle, cn } from '../../foundation/utils';
import { AppIcon, identifyApp } from '../apps';
import { activeSite, bindingLabel, groupWindows, hasOpenSuggestion, sameBinding } from './bindingRules';
import { resolveBindingIcon } from './resolveBindingIcon';
import { LAYER } from '../../foundation/layers';
import { placeNear, pointBox } from '../../foundation/placement';
import { usePlaced } from '../../foundation/ui/usePlaced';
import { usePopupHost } from '../../foundation/ui/usePopupHost';

export interface ContextBindingMenuProps {
  currentBinding: ContextBinding;
  /** Receives the chosen binding, with its icon when one was found. */
  onSelect: (binding: ContextBinding) => void;
  direction?: 'up' | 'down';
  activeContext: ActiveContext | null;
  suggestedBindings?: NoteRecord['suggestedBindings'];
}

const keep = (event: ReactMouseEvent) => event.stopPropagation();

function Entry({
  title,
  detail,
  icon,
  active,
  onPress,
  hint,
}: {
  title: string;
  detail?: string;
  icon: ReactNode;
  active: boolean;
  onPress: () => void;
  hint?: string;
}) {
  return (
    <button
      type="button"
      onClick={onPress}
      aria-pressed={active}
      className={cn(
        'group flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-xs hover:bg-black/5 dark:hover:bg-white/10',
        active && 'bg-pv-accent/15 text-pv-accent',
      )}
    >
      <span className="shrink-0">{icon}</span>
      <span className="min-w-0 flex-1">
        <span className="block truncate font-medium">{title}</span>
        {detail && <span className="block truncate text-pv-muted">{detail}</span>}
      </span>
      {hint && <span className="hidden shrink-0 text-[10px] text-pv-muted group-hover:inline">{hint}</span>}
    </button>
  );
}

/** What a note is bound to, and the menu that binds it to something else. */
export const ContextBindingMenu = memo(function ContextBindingMenu({
  currentBinding,
  onSelect,
  direction = 'down',
  activeContext,
  suggestedBindings,
}: ContextBindingMenuProps) {
  const [open, setOpen] = useState(false);
  const [windows, setWindows] = useState<OpenWindowEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [customOpen, setCustomOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // The panel is drawn in a popup host of its own, above every note and whole on the screen.
  const host = usePopupHost(LAYER.notePopups, open);
  const { ref: placed, corner } = usePlaced((size, view) => {
    const at = button.current?.getBoundingClientRect();
    const anchor = at ? { left: at.left, top: at.top, width: at.width, height: at.height } : pointBox(0, 0);
    return placeNear(anchor, size, view, { side: direction === 'up' ? 'above' : 'below', align: 'start', gap: 4 });
  }, panel);
  const mounted = useRef(true);
  const lastChoice = useRef(0);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const info = identifyApp(currentBinding);
  const label = bindingLabel(currentBinding, info);
  const site = activeSite(activeContext?.url);
  const isCurrent = (binding: ContextBinding) => sameBinding(binding, currentBinding);

  // A press anywhere outside the button and its panel closes the menu.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as globalThis.Node;
      if (root.current && !root.current.contains(target) && !panel.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const openMenu = () => {
    setOpen(true);
    setLoading(true);
    invokeCommand<OpenWindowEntry[] | null>('get_open_windows')
      .then((list) => {
        if (mounted.current) setWindows(list ?? []);
      })
      .catch((error: unknown) => console.error('Failed to fetch windows', error))
      .finally(() => {
        if (mounted.current) setLoading(false);
      });
  };

  const choose = async (binding: ContextBinding, path?: string) => {
    setOpen(false);
    const choice = ++lastChoice.current;
    const icon = await resolveBindingIcon(binding, path);
    // A later choice made while this icon was looked up is the binding the user wants.
    if (choice !== lastChoice.current) return;
    onSelect(icon ? { ...binding, icon } : binding);
  };

  const toggleGroup = (process: string) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(process)) next.add(process);
      return next;
    });

  const suggested = suggestedBindings ?? {};
  const groups = groupWindows(windows);

  return (
    <div ref={root} className="relative min-w-0" onMouseDown={keep}>
      <button
        ref={button}
        type="button"
        title="Context Binding"
        aria-label="Context Binding"
        aria-expanded={open}
        onClick={() => (open ? setOpen(false) : openMenu())}
        className="relative flex min-w-0 items-center gap-1.5 rounded-md px-1.5 py-1 text-xs hover:bg-black/5 dark:hover:bg-white/10"
      >
        <AppIcon
          resolvedIcon={info.resolvedIcon}
          Icon={info.Icon}
          color={currentBinding.type === 'none' ? 'text-pv-muted' : info.color}
          appName={info.app}
          size={14}
        />
        {label !== null && (
          <span className="max-w-[200px] truncate font-medium" data-testid="binding-label">
            {label}
          </span>
        )}
        {hasOpenSuggestion(currentBinding, suggestedBindings) && (
          <span data-testid="suggestion-dot" className="absolute -right-0.5 -top-0.5 h-2 w-2 animate-attention rounded-full bg-blue-500" />
        )}
      </button>

      {host &&
        createPortal(
      <AnimatePresence>
        {open && (
          <motion.div
            ref={placed}
            role="menu"
            initial={{ opacity: 0, y: direction === 'up' ? 4 : -4 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.12 }}
            className="interaction-zone fixed flex max-h-[350px] w-64 flex-col rounded-lg border border-pv-border bg-pv-panel p-1 text-pv-text shadow-xl"
            style={corner}
          >
            <div className="shrink-0">
              {(suggested.domain || suggested.url) && (
                <div className="px-2 pb-1 pt-1.5 text-[10px] font-semibold uppercase tracking-wide text-pv-muted">Suggested</div>
              )}
              {suggested.domain && (
                <Entry
                  title="Bind to Domain"
                  detail={suggested.domain}
                  icon={<Sparkles size={14} className="text-blue-500" />}
                  active={isCurrent({ type: 'domain', identifier: suggested.domain })}
                  onPress={() => void choose({ type: 'domain', identifier: suggested.domain! })}
                />
              )}
              {suggested.url && (
                <Entry
                  title="Bind to URL"
                  detail={suggested.url}
                  icon={<Sparkles size={14} className="text-blue-500" />}
                  active={isCurrent({ type: 'url', identifier: suggested.url })}
                  onPress={() => void choose({ type: 'url', identifier: suggested.url! })}
                />
              )}
              <Entry
                title="Global"
                detail="Always visible on top"
                icon={<Globe size={14} />}
                active={currentBinding.type === 'none'}
                onPress={() => void choose({ type: 'none', identifier: '' })}
              />
              <Entry
                title="Desktop"
                detail="Only visible on desktop"
                icon={<Monitor size={14} />}
                active={currentBinding.type === 'desktop'}
                onPress={() => void choose({ type: 'desktop', identifier: '' })}
              />
              {site.host && (
                <Entry
                  title={site.rootDomain ? 'Subdomain Only' : 'Current Domain'}
                  detail={site.host}
                  icon={<Globe size={14} className="text-blue-400" />}
                  active={isCurrent({ type: 'domain', identifier: site.host })}
                  onPress={() => void choose({ type: 'domain', identifier: site.host! })}
                />
              )}
              {site.rootDomain && (
                <Entry
                  title="Entire Root Domain"
                  detail={`*.${site.rootDomain}`}
                  icon={<Globe size={14} className="text-blue-400" />}
                  active={isCurrent({ type: 'domain', identifier: site.rootDomain })}
                  onPress={() => void choose({ type: 'domain', identifier: site.rootDomain! })}
                />
              )}
              {activeContext?.url && (
                <Entry
                  title="Current URL"
                  detail={activeContext.url}
                  icon={<Link size={14} className="text-blue-400" />}
                  active={isCurrent({ type: 'url', identifier: activeContext.url })}
                  onPress={() => void choose({ type: 'url', identifier: activeContext.url! })}
                />
              )}
            </div>

            <div className="mt-1 min-h-0 flex-1 overflow-y-auto border-t border-pv-border pt-1">
              <div className="px-2 pb-1 pt-1 text-[10px] font-semibold uppercase tracking-wide text-pv-muted">Active Apps</div>
              {loading ? (
                <div className="flex items-center gap-2 px-2 py-2 text-xs text-pv-muted">
                  <Loader2 size={12} className="animate-spin" /> Scanning...
                </div>
              ) : groups.length === 0 ? (
                <div className="px-2 py-2 text-xs text-pv-muted">No windows detected</div>
              ) : (
                groups.map((group) => {
                  const app = identifyApp({ type: 'process', identifier: group.process });
                  const isOpen = expanded.has(group.process);
                  return (
                    <div key={group.process}>
                      <div className="flex items-center">
                        <button
                          type="button"
                          aria-label={isOpen ? 'Collapse' : 'Expand'}
                          onClick={() => toggleGroup(group.process)}
                          className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10"
                        >
                          <ChevronRight size={12} className={cn('transition-transform', isOpen && 'rotate-90')} />
                        </button>
                        <Entry
                          title={app.app}
                          icon={<AppIcon resolvedIcon={app.resolvedIcon} Icon={app.Icon} color={app.color} appName={app.app} />}
                          active={isCurrent({ type: 'process', identifier: group.process })}
                          hint="Bind App"
                          onPress={() => void choose({ type: 'process', identifier: group.process }, group.path)}
                        />
                      </div>
                      {isOpen &&
                        group.windows.map((entry, index) => {
                          const title = cleanWindowTitle(entry.title);
                          return (
                            <div key={`${entry.hwnd ?? index}`} className="pl-6" title={entry.title}>
                              <Entry
                                title={title || 'Untitled Window'}
                                icon={<span className="block h-1.5 w-1.5 rounded-full bg-pv-muted" />}
                                active={isCurrent({ type: 'window', identifier: title })}
                                hint="Bind Tab/Window"
                                onPress={() => void choose({ type: 'window', identifier: title }, entry.path)}
                              />
                            </div>
                          );
                        })}
                    </div>
                  );
                })
              )}
            </div>

            <div className="mt-1 shrink-0 border-t border-pv-border pt-1">
              <Entry
                title="Custom URL..."
                icon={<Plus size={14} />}
                active={false}
                onPress={() => {
                  setOpen(false);
                  setCustomOpen(true);
                }}
              />
            </div>
          </motion.div>
        )}
      </AnimatePresence>,
          host,
        )}

      {customOpen &&
        createPortal(
          <CustomBindingDialog
            onClose={() => setCustomOpen(false)}
            onBind={(binding) => {
              setCustomOpen(false);
              void choose(binding);
            }}
          />,
          document.body,
        )}
    </div>
  );
});

function CustomField({
  heading,
  placeholder,
  hint,
  autoFocus,
  onSubmit,
}: {
  heading: string;
  placeholder: string;
  hint: ReactNode;
  autoFocus?: boolean;
  onSubmit: (text: string) => void;
}) {
  const [text, setText] = useState('');
  const trimmed = text.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed) onSubmit(trimmed);
  };
  return (
    <form onSubmit={submit} className="flex flex-col gap-1.5">
      <label className="text-xs font-semibold">
        {heading}
        <div className="mt-1 flex gap-2">
          <input
            autoFocus={autoFocus}
            value={text}
            placeholder={placeholder}
            onChange={(event) => setText(event.target.value)}
            className="min-w-0 flex-1 rounded-md border border-pv-border bg-pv-bg px-2 py-1 text-sm font-normal outline-none focus:border-pv-accent"
          />
          <button
            type="submit"
            disabled={!trimmed}
            className="rounded-md bg-pv-accent px-3 py-1 text-sm font-medium text-pv-on-accent disabled:opacity-40"
          >
            Bind
          </button>
        </div>
      </label>
      <p className="text-[11px] text-pv-muted">{hint}</p>
    </form>
  );
}

/** The typed site or address, in a dialog over the dimmed page; the overlay takes the mouse meanwhile. */
function CustomBindingDialog({ onClose, onBind }: { onClose: () => void; onBind: (binding: ContextBinding) => void }) {
  useInteractionModeClaim('dashboard');
  return (
    <div
      className="pointer-events-auto fixed inset-0 flex items-center justify-center bg-black/40"
      style={{ zIndex: LAYER.dialogs }}
      data-interaction-zone="true"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-label="Add Custom URL" className="w-96 rounded-xl border border-pv-border bg-pv-panel p-4 text-pv-text shadow-2xl">
        <div className="mb-3 flex items-center justify-between">
          <h2 className="text-sm font-semibold">Add Custom URL</h2>
          <button type="button" aria-label="Close" onClick={onClose} className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10">
            <X size={14} />
          </button>
        </div>
        <CustomField
          heading="Bind to Domain"
          placeholder="example.com"
          hint="Appears on any page within this domain."
          autoFocus
          onSubmit={(identifier) => onBind({ type: 'domain', identifier })}
        />
        <div className="my-3 flex items-center gap-2 text-[11px] text-pv-muted">
          <span className="h-px flex-1 bg-pv-border" />
          Or
          <span className="h-px flex-1 bg-pv-border" />
        </div>
        <CustomField
          heading="Bind to Exact URL"
          placeholder="https://example.com/page"
          hint={
            <>
              {'Appears only on this specific URL. '}
              <span className="opacity-70">(Note: May behave like Domain binding if the app cannot read your browser's URL)</span>
            </>
          }
          onSubmit={(identifier) => onBind({ type: 'url', identifier })}
        />
      </div>
    </div>
  );
}
