import { AnimatePresence, motion } from 'motion/react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { SignInModal } from '../foundation/auth/SignInModal';
import { useSettings } from '../foundation/settings/SettingsProvider';
import type { NotePatch, NoteRecord } from '../foundation/types';
import { useInteractionModeClaim } from '../foundation/interaction';
import { identifyBinding, type IdentifyApp } from './appIdentity';
import { DashboardErrorBoundary } from './DashboardErrorBoundary';
import { DashboardHeader } from './DashboardHeader';
import { DASHBOARD_SPRING, DashboardSidebar } from './DashboardSidebar';
import { DASHBOARD_VIEWS, type DashboardShell, type DashboardViewTable, type NoteConnection } from './dashboardViews';
import { EmptyWorkspace } from './EmptyWorkspace';
import { ProfilePanel } from './ProfilePanel';
import { useDashboardState } from './useDashboardState';
import { LAYER } from '../foundation/layers';

export interface DashboardProps {
  isOpen: boolean;
  onClose: () => void;
  /** The active space's notes, archived ones included. */
  notes?: NoteRecord[];
  /** Every note of every space, for the manual upload. */
  rawNotes?: NoteRecord[];
  onUpdateNote?: (id: string, patch: NotePatch) => void;
  onDeleteNote?: (id: string) => void;
  onNewNote?: () => void;
  editingNoteId?: string | null;
  setEditingNoteId?: (id: string | null) => void;
  noteConnections?: NoteConnection[];
  onRefreshConnections?: () => void;
  connectionsLoading?: boolean;
  connectionsError?: string | null;
  onOpenInDashboard?: (id: string) => void;
  onCreateNote?: (content: string) => void;
  /** Names a note's application for grouping and search. */
  identifyApp?: IdentifyApp;
  views?: DashboardViewTable;
}

const NO_NOTES: NoteRecord[] = [];
const NO_CONNECTIONS: NoteConnection[] = [];
const doNothing = () => {};

/**
 * `value` while the dashboard is open; closed, the value it had when it was last open. The lists
 * over every note are derived from the notes again only when they are shown, not at each change
 * of a note while nobody can see them (every pause in typing into a floating note makes one).
 */
function useWhileOpen<T>(value: T, isOpen: boolean): T {
  const lastOpen = useRef(value);
  if (isOpen) lastOpen.current = value;
  return isOpen ? value : lastOpen.current;
}

/**
 * The dashboard: always mounted by the overlay shell, so its state and listeners live as long as
 * the page; shown while `isOpen`. The card and everything in it are made afresh at each opening.
 */
export function Dashboard(props: DashboardProps) {
  const {
    isOpen,
    onClose,
    notes = NO_NOTES,
    rawNotes = NO_NOTES,
    noteConnections = NO_CONNECTIONS,
    identifyApp = identifyBinding,
    views = DASHBOARD_VIEWS,
  } = props;
  const state = useDashboardState(useWhileOpen(notes, isOpen), identifyApp);
  const { user, loading, isConfigured } = useAuth();
  const { fontSize, dashboardExpanded, setDashboardExpanded } = useSettings();

  // The overlay shell may keep the editing note itself; otherwise the dashboard does.
  const [ownEditingId, setOwnEditingId] = useState<string | null>(null);
  const shellKeepsEditing = props.setEditingNoteId !== undefined;
  const editingNoteId = shellKeepsEditing ? (props.editingNoteId ?? null) : ownEditingId;
  const setEditingNoteId = props.setEditingNoteId ?? setOwnEditingId;

  // The whole overlay takes the mouse while the dashboard is open. A claim, not the standing mode,
  // so closing never drops the mode below what another open view holds.
  useInteractionModeClaim(isOpen ? 'dashboard' : null);
  const wasOpen = useRef(isOpen);
  useEffect(() => {
    if (wasOpen.current && !isOpen) setEditingNoteId(null);
    wasOpen.current = isOpen;
  }, [isOpen, setEditingNoteId]);

  const searchInputRef = useRef<HTMLInputElement>(null);
  const [settingsMemory] = useState(() => new Map<string, unknown>());
  const closeSettings = useCallback(() => state.setShowSettings(false), [state]);

  const signInShown = isOpen && !user && !loading && isConfigured;
  const cardShown = isOpen && (!isConfigured || user !== null);

  const { noteCard: NoteCard, noteEditor: NoteEditor, settings: SettingsView } = views;
  const shell: DashboardShell = {
    state,
    notes,
    noteConnections,
    fontSize,
    editingNoteId,
    setEditingNoteId,
    onUpdateNote: props.onUpdateNote,
    onDeleteNote: props.onDeleteNote,
    onOpenInDashboard: props.onOpenInDashboard,
    onCreateNote: props.onCreateNote ?? doNothing,
    onRefreshConnections: props.onRefreshConnections,
    connectionsLoading: props.connectionsLoading ?? false,
    connectionsError: props.connectionsError ?? null,
    onClose,
    renderCard: (note, index) =>
      NoteCard ? (
        <NoteCard
          key={note.id}
          note={note}
          index={index}
          layoutView={state.layoutView}
          fontSize={fontSize}
          notes={notes}
          noteConnections={noteConnections}
          onUpdateNote={props.onUpdateNote}
          onDeleteNote={props.onDeleteNote}
          setEditingNoteId={setEditingNoteId}
          onOpenInDashboard={props.onOpenInDashboard}
        />
      ) : null,
  };
  const activeView = views.tabs.find((tab) => tab.id === state.activeTab)?.render;
  const editingNote = editingNoteId ? (notes.find((note) => note.id === editingNoteId) ?? null) : null;

  return (
    <DashboardErrorBoundary isOpen={isOpen} onClose={onClose}>
      <AnimatePresence>
        {signInShown && <SignInModal key="sign-in" onClose={onClose} />}
        {cardShown && (
          <div
            key="dashboard"
            data-testid="dashboard-layer"
            className="interaction-zone pointer-events-auto fixed inset-0 flex items-center justify-center"
            style={{ zIndex: LAYER.dashboard }}
          >
            <motion.div
              aria-hidden="true"
              className="absolute inset-0 bg-black/60"
              initial={{ opacity: 0 }}
              animate={{ opacity: 1 }}
              exit={{ opacity: 0 }}
              onClick={onClose}
            />
            <motion.div
              role="dialog"
              aria-label="Dashboard"
              data-testid="dashboard-card"
              initial={{ opacity: 0, scale: 0.95, y: 20 }}
              animate={{
                opacity: 1,
                scale: 1,
                y: 0,
                width: dashboardExpanded ? '96vw' : '85vw',
                height: dashboardExpanded ? '96vh' : '80vh',
              }}
              exit={{ opacity: 0, scale: 0.95, y: 20 }}
              transition={DASHBOARD_SPRING}
              style={{ maxWidth: dashboardExpanded ? '100%' : '72rem' }}
              className="relative flex overflow-hidden rounded-[2.5rem] border border-pv-border bg-pv-bg shadow-2xl"
            >
              <div className="py-4 pr-2 pl-4">
                <DashboardSidebar
                  tabs={views.tabs}
                  activeTab={state.activeTab}
                  setActiveTab={state.setActiveTab}
                  showSettings={state.showSettings}
                  setShowSettings={state.setShowSettings}
                  showProfile={state.showProfile}
                  setShowProfile={state.setShowProfile}
                />
              </div>
              <div className="relative flex min-w-0 flex-1 flex-col">
                <DashboardHeader
                  showSettings={state.showSettings}
                  setShowSettings={state.setShowSettings}
                  notesCount={notes.length}
                  search={state.search}
                  setSearch={state.setSearch}
                  searchInputRef={searchInputRef}
                  onNewNote={props.onNewNote}
                  onClose={onClose}
                  dateFilter={state.dateFilter}
                  setDateFilter={state.setDateFilter}
                  showCustomDate={state.showCustomDate}
                  setShowCustomDate={state.setShowCustomDate}
                  customDateRange={state.customDateRange}
                  setCustomDateRange={state.setCustomDateRange}
                  layoutView={state.layoutView}
                  setLayoutView={state.setLayoutView}
                  isExpanded={dashboardExpanded}
                  setIsExpanded={setDashboardExpanded}
                  notes={rawNotes}
                />
                <main data-testid="dashboard-content" className="relative min-h-0 flex-1 overflow-y-auto px-10 pt-24 pb-8">
                  {notes.length === 0 ? (
                    <EmptyWorkspace onNewNote={props.onNewNote} onClose={onClose} />
                  ) : (
                    activeView?.(shell)
                  )}
                </main>
                <ProfilePanel isOpen={state.showProfile} onClose={() => state.setShowProfile(false)} />
                {SettingsView && state.showSettings && (
                  <div className="absolute inset-x-0 top-24 bottom-0 z-20 overflow-y-auto bg-pv-bg">
                    <SettingsView
                      isOpen={state.showSettings}
                      onClose={closeSettings}
                      activeTab={state.activeSettingsTab}
                      setActiveTab={state.setActiveSettingsTab}
                      isExpanded={dashboardExpanded}
                      memory={settingsMemory}
                    />
                  </div>
                )}
                {NoteEditor && editingNote && (
                  <NoteEditor
                    editingNote={editingNote}
                    setEditingNoteId={setEditingNoteId}
                    onUpdateNote={props.onUpdateNote}
                    onClose={onClose}
                    fontSize={fontSize}
                    noteConnections={noteConnections}
                    allNotes={notes}
                  />
                )}
              </div>
            </motion.div>
          </div>
        )}
      </AnimatePresence>
    </DashboardErrorBoundary>
  );
}
