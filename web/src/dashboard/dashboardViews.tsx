import { BookOpen, Network, StickyNote, type LucideIcon } from 'lucide-react';
import type { ComponentType, ReactNode } from 'react';
import type { NoteRecord } from '../foundation/types';
import { SettingsPanel } from './settings/SettingsPanel';
import type { DashboardState } from './useDashboardState';
import { ZelvoStudio } from './ZelvoStudio';

/** A semantic link between notes, as the connection analysis gives it. */
export interface NoteConnection {
  noteId: string;
  relatedNoteIds: string[];
}

/** What the shell hands to the views it shows. */
export interface DashboardShell {
  state: DashboardState;
  notes: NoteRecord[];
  noteConnections: NoteConnection[];
  fontSize: string;
  editingNoteId: string | null;
  setEditingNoteId: (id: string | null) => void;
  onUpdateNote?: (id: string, patch: Partial<NoteRecord>) => void;
  onDeleteNote?: (id: string) => void;
  onOpenInDashboard?: (id: string) => void;
  onCreateNote: (content: string) => void;
  onRefreshConnections?: () => void;
  connectionsLoading: boolean;
  connectionsError: string | null;
  onClose: () => void;
  /** Draws one note card; nothing until the card of the notes browser exists. */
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

export interface NoteCardProps {
  note: NoteRecord;
  index: number;
  layoutView: string;
  fontSize: string;
  notes: NoteRecord[];
  noteConnections: NoteConnection[];
  onUpdateNote?: (id: string, patch: Partial<NoteRecord>) => void;
  onDeleteNote?: (id: string) => void;
  setEditingNoteId: (id: string | null) => void;
  onOpenInDashboard?: (id: string) => void;
}

export interface NoteEditorProps {
  note: NoteRecord | null;
  setEditingNoteId: (id: string | null) => void;
  onUpdateNote?: (id: string, patch: Partial<NoteRecord>) => void;
  onClose: () => void;
  fontSize: string;
  noteConnections: NoteConnection[];
  notes: NoteRecord[];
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
    { id: 'notes', label: 'Notes', icon: StickyNote },
    { id: 'topics', label: 'Topics', icon: Network },
    { id: 'zelvo', label: 'Zelvo', icon: BookOpen, render: (shell) => <ZelvoStudio onCreateNote={shell.onCreateNote} /> },
  ],
  settings: SettingsPanel,
};
