import { BookOpen, Network, StickyNote, type LucideIcon } from 'lucide-react';
import type { ComponentType, ReactNode } from 'react';
import type { NotePatch, NoteRecord } from '../foundation/types';
import { NoteCard, NoteEditorModal, NotesBrowser, TopicsView, type NoteCardProps, type NoteConnection, type NoteEditorModalProps } from '../notes';
import { SettingsPanel } from './settings/SettingsPanel';
import type { DashboardState } from './useDashboardState';
import { ZelvoStudio } from './ZelvoStudio';

export type { NoteConnection };

/** What the shell hands to the views it shows. */
export interface DashboardShell {
  state: DashboardState;
  notes: NoteRecord[];
  noteConnections: NoteConnection[];
  fontSize: string;
  editingNoteId: string | null;
  setEditingNoteId: (id: string | null) => void;
  onUpdateNote?: (id: string, patch: NotePatch) => void;
  onDeleteNote?: (id: string) => void;
  onOpenInDashboard?: (id: string) => void;
  onCreateNote: (content: string) => void;
  onRefreshConnections?: () => void;
  connectionsLoading: boolean;
  connectionsError: string | null;
  onClose: () => void;
  /** Draws one note card. */
  renderCard: (note: NoteRecord, index: number) => ReactNode;
}

export interface DashboardTab {
  id: string;
  label: string;
  icon: LucideIcon;
  /** The view with the props it takes from the shell; a tab without one has no button. */
  render?: (shell: DashboardShell) => ReactNode;
}

export interface SettingsViewProps {
  isOpen: boolean;
  onClose: () => void;
  activeTab: string;
  setActiveTab: (tab: string) => void;
  /** Whether the dashboard is expanded; the setting decides when not given. */
  isExpanded?: boolean;
  /**
   * Where the view keeps its state while the dashboard lives: the dashboard shows the view
   * afresh at each opening, so what must survive closing lives here. Its own when not given.
   */
  memory?: Map<string, unknown>;
}

export type { NoteCardProps };

export type NoteEditorProps = NoteEditorModalProps;

/** The notes browser over the dashboard's lists and choices. */
export function NotesTab({ state, renderNoteCard }: { state: DashboardState; renderNoteCard: (note: NoteRecord, index: number) => ReactNode }) {
  return (
    <NotesBrowser
      pinnedNotes={state.pinnedNotes}
      unpinnedNotes={state.unpinnedNotes}
      archivedNotes={state.archivedNotes}
      selectedContext={state.selectedContext}
      setSelectedContext={state.setSelectedContext}
      groupedContexts={state.groupedContexts}
      expandedApps={state.expandedApps}
      setExpandedApps={state.setExpandedApps}
      layoutView={state.layoutView}
      renderNoteCard={renderNoteCard}
      notesSubTab={state.notesSubTab}
      onSubTabChange={state.setNotesSubTab}
    />
  );
}

/** The views of the dashboard and the panels that other parts fill in. */
export interface DashboardViewTable {
  /** In sidebar order. */
  tabs: DashboardTab[];
  settings?: ComponentType<SettingsViewProps>;
  noteCard?: ComponentType<NoteCardProps>;
  noteEditor?: ComponentType<NoteEditorProps>;
}

// The notes browser, the topics view and the vocabulary studio fill their rows here, and the
// settings panel, note card and note editor their slots, each imported statically so that it
// travels in the dashboard's chunk.
export const DASHBOARD_VIEWS: DashboardViewTable = {
  tabs: [
    {
      id: 'notes',
      label: 'Notes',
      icon: StickyNote,
      render: ({ state, renderCard }) => <NotesTab state={state} renderNoteCard={renderCard} />,
    },
    {
      id: 'topics',
      label: 'Topics',
      icon: Network,
      render: (shell) => (
        <TopicsView
          filteredNotes={shell.state.filteredNotes}
          noteConnections={shell.noteConnections}
          layoutView={shell.state.layoutView}
          renderNoteCard={shell.renderCard}
          onCreateNote={shell.onCreateNote}
          onRefreshConnections={shell.onRefreshConnections}
          connectionsLoading={shell.connectionsLoading}
          connectionsError={shell.connectionsError}
          setEditingNoteId={shell.setEditingNoteId}
        />
      ),
    },
    { id: 'zelvo', label: 'Zelvo', icon: BookOpen, render: (shell) => <ZelvoStudio onCreateNote={shell.onCreateNote} /> },
  ],
  settings: SettingsPanel,
  noteCard: NoteCard,
  noteEditor: NoteEditorModal,
};
