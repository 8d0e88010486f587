import { AppWindow, Archive, ChevronDown, Pin, StickyNote } from 'lucide-react';
import { useState, type ComponentType, type ReactNode } from 'react';
import type { NoteRecord } from '../../foundation/types';
import { SectionHeader } from '../../foundation/ui/SectionHeader';
import { cn } from '../../foundation/utils';
import { AppIcon, type AppIconComponent } from '../apps';
import { VirtualNoteGrid } from './VirtualNoteGrid';

/** The active notes of one application, as the dashboard groups them. */
export interface NotesContextGroup {
  appName: string;
  Icon?: ComponentType<{ size?: number; className?: string }>;
  color?: string;
  resolvedIcon?: string;
  totalNotes: number;
  subContexts: Map<string, NoteRecord[]>;
}

export interface SelectedNotesContext {
  app: string;
  sub?: string;
}

export type NotesSubTab = 'all' | 'contexts' | 'archive';

export interface NotesBrowserProps {
  pinnedNotes: NoteRecord[];
  unpinnedNotes: NoteRecord[];
  archivedNotes?: NoteRecord[];
  selectedContext: SelectedNotesContext | null;
  setSelectedContext: (context: SelectedNotesContext | null) => void;
  groupedContexts: NotesContextGroup[];
  expandedApps: Set<string>;
  setExpandedApps: (apps: Set<string>) => void;
  layoutView: string;
  renderNoteCard: (note: NoteRecord, index: number) => ReactNode;
  notesSubTab?: string;
  onSubTabChange?: (tab: NotesSubTab) => void;
}

const NO_NOTES: NoteRecord[] = [];

function GroupIcon({ group, size }: { group: NotesContextGroup; size: number }) {
  return (
    <AppIcon
      appName={group.appName}
      Icon={(group.Icon ?? AppWindow) as AppIconComponent}
      color={group.color ?? 'text-pv-muted'}
      resolvedIcon={group.resolvedIcon}
      size={size}
    />
  );
}

/** A tab of a view; `pressed` makes it a toggle button rather than a tab of a tab list. */
export function TabButton({ active, pressed, onClick, children }: { active: boolean; pressed?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      role={pressed ? undefined : 'tab'}
      aria-selected={pressed ? undefined : active}
      aria-pressed={pressed ? active : undefined}
      onClick={onClick}
      className={cn(
        'flex items-center gap-2 rounded-lg px-3 py-1.5 text-sm font-medium',
        active ? 'bg-pv-accent text-pv-on-accent' : 'text-pv-muted hover:text-pv-text',
      )}
    >
      {children}
    </button>
  );
}

const Count = ({ value }: { value: number }) => <span className="rounded-full bg-black/10 px-1.5 text-xs">{value}</span>;

/** The notes tab: all notes with the pinned ones first, notes by application, and the archive. */
export function NotesBrowser({
  pinnedNotes,
  unpinnedNotes,
  archivedNotes = NO_NOTES,
  selectedContext,
  setSelectedContext,
  groupedContexts,
  expandedApps,
  setExpandedApps,
  layoutView,
  renderNoteCard,
  notesSubTab,
  onSubTabChange,
}: NotesBrowserProps) {
  const [ownSubTab, setOwnSubTab] = useState<NotesSubTab>('all');
  const subTab = (notesSubTab ?? ownSubTab) as NotesSubTab;
  const changeSubTab = (tab: NotesSubTab) => (onSubTabChange ? onSubTabChange(tab) : setOwnSubTab(tab));
  const activeCount = pinnedNotes.length + unpinnedNotes.length;
  const summary =
    subTab === 'contexts'
      ? `${groupedContexts.length} active application contexts`
      : subTab === 'archive'
        ? `${archivedNotes.length} archived notes`
        : `${activeCount} active notes`;

  const tabs = (
    <div className="mb-6 flex items-center justify-between gap-4">
      <div role="tablist" className="flex items-center gap-1">
        <TabButton active={subTab === 'all'} onClick={() => changeSubTab('all')}>
          All Notes <Count value={activeCount} />
        </TabButton>
        <TabButton active={subTab === 'contexts'} onClick={() => changeSubTab('contexts')}>
          Contexts <Count value={groupedContexts.length} />
        </TabButton>
        <TabButton active={subTab === 'archive'} onClick={() => changeSubTab('archive')}>
          Archive {archivedNotes.length > 0 && <Count value={archivedNotes.length} />}
        </TabButton>
      </div>
      <span className="text-sm text-pv-muted">{summary}</span>
    </div>
  );

  if (subTab === 'contexts') {
    return (
      <div data-testid="notes-browser">
        {tabs}
        <ContextsView
          groupedContexts={groupedContexts}
          selectedContext={selectedContext}
          setSelectedContext={setSelectedContext}
          expandedApps={expandedApps}
          setExpandedApps={setExpandedApps}
          layoutView={layoutView}
          renderNoteCard={renderNoteCard}
        />
      </div>
    );
  }

  if (subTab === 'archive') {
    return (
      <div data-testid="notes-browser">
        <SectionHeader title="Archive" icon={Archive} description="Notes you archived, kept out of the other views until you bring them back." />
        {tabs}
        {archivedNotes.length === 0 ? (
          <p className="py-10 text-center text-pv-muted">No archived notes found.</p>
        ) : (
          <VirtualNoteGrid notes={archivedNotes} layoutView={layoutView} renderNoteCard={renderNoteCard} testId="archive-grid" />
        )}
      </div>
    );
  }

  return (
    <div data-testid="notes-browser">
      <SectionHeader
        title="Notes"
        icon={StickyNote}
        description="All your captured thoughts, ideas, and fleeting notes in one place."
        tooltip="Notes are automatically saved the moment you type. You can pin important ones to the top or dock them for quick access across your screen."
      />
      {tabs}
      {pinnedNotes.length > 0 && (
        <>
          <h3 className="mb-4 flex items-center gap-2 font-semibold text-pv-text">
            <Pin size={16} aria-hidden="true" /> Pinned Notes
          </h3>
          <VirtualNoteGrid notes={pinnedNotes} layoutView={layoutView} renderNoteCard={renderNoteCard} testId="pinned-grid" />
          <hr className="my-8 border-pv-border" />
          <h3 className="mb-4 font-semibold text-pv-text">All Notes</h3>
        </>
      )}
      <VirtualNoteGrid notes={unpinnedNotes} layoutView={layoutView} renderNoteCard={renderNoteCard} testId="notes-grid" />
    </div>
  );
}

function ContextsView({
  groupedContexts,
  selectedContext,
  setSelectedContext,
  expandedApps,
  setExpandedApps,
  layoutView,
  renderNoteCard,
}: Pick<
  NotesBrowserProps,
  'groupedContexts' | 'selectedContext' | 'setSelectedContext' | 'expandedApps' | 'setExpandedApps' | 'layoutView' | 'renderNoteCard'
>) {
  const group = selectedContext ? groupedContexts.find((entry) => entry.appName === selectedContext.app) : undefined;
  const shownNotes = group
    ? selectedContext?.sub !== undefined
      ? (group.subContexts.get(selectedContext.sub) ?? NO_NOTES)
      : [...group.subContexts.values()].flat()
    : NO_NOTES;

  const toggle = (appName: string) => {
    const next = new Set(expandedApps);
    if (next.has(appName)) next.delete(appName);
    else next.add(appName);
    setExpandedApps(next);
    setSelectedContext({ app: appName });
  };

  return (
    <div className="flex gap-8">
      <aside className="w-64 shrink-0" aria-label="Your Contexts">
        <h3 className="mb-3 text-sm font-semibold text-pv-muted">Your Contexts</h3>
        {groupedContexts.length === 0 ? (
          <p className="text-sm text-pv-muted">No contexts found.</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {groupedContexts.map((entry) => {
              const expanded = expandedApps.has(entry.appName);
              return (
                <li key={entry.appName}>
                  <button
                    type="button"
                    aria-expanded={expanded}
                    onClick={() => toggle(entry.appName)}
                    className={cn(
                      'flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm',
                      selectedContext?.app === entry.appName && selectedContext.sub === undefined ? 'bg-black/10' : 'hover:bg-black/5',
                    )}
                  >
                    <GroupIcon group={entry} size={16} />
                    <span className="min-w-0 flex-1 truncate">{entry.appName}</span>
                    <span className="text-xs text-pv-muted">{entry.totalNotes}</span>
                    <ChevronDown size={14} aria-hidden="true" className={cn('transition-transform', expanded && 'rotate-180')} />
                  </button>
                  {expanded && (
                    <ul className="ml-6 flex flex-col">
                      {[...entry.subContexts].map(([sub, notes]) => (
                        <li key={sub}>
                          <button
                            type="button"
                            onClick={() => setSelectedContext({ app: entry.appName, sub })}
                            className={cn(
                              'flex w-full items-center gap-2 rounded-md px-2 py-1 text-left text-xs',
                              selectedContext?.app === entry.appName && selectedContext.sub === sub ? 'bg-black/10' : 'hover:bg-black/5',
                            )}
                          >
                            <span className="min-w-0 flex-1 truncate">{sub}</span>
                            <span className="text-pv-muted">{notes.length}</span>
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </aside>
      <section className="min-w-0 flex-1">
        {!group ? (
          <>
            <SectionHeader
              title="Contexts"
              icon={AppWindow}
              description="Browse your notes organized by the application or website where you took them."
              tooltip="Context Binding automatically attaches metadata to your notes out of the box based on what you are doing (e.g. YouTube, VS Code). No tags necessary."
            />
            <p className="py-10 text-center text-pv-muted">Select a context from the sidebar.</p>
          </>
        ) : (
          <>
            <div className="mb-6 flex items-center gap-3">
              <GroupIcon group={group} size={28} />
              <div>
                <h2 className="text-xl font-bold text-pv-text">{selectedContext?.sub ?? group.appName}</h2>
                <p className="text-sm text-pv-muted">{`${shownNotes.length} notes in this context`}</p>
              </div>
            </div>
            <VirtualNoteGrid key={`${group.appName}\u0000${selectedContext?.sub ?? ''}`} notes={shownNotes} layoutView={layoutView} renderNoteCard={renderNoteCard} testId="context-grid" />
          </>
        )}
      </section>
    </div>
  );
}
