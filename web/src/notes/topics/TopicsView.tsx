import { ChevronDown, ChevronUp, Network, RefreshCw, Search, Share2, Sparkles } from 'lucide-react';
import { lazy, Suspense, useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { summarizeText } from '../../foundation/ai/aiService';
import { isNoBackendFailure, NO_BACKEND_TEXT } from '../../foundation/api/apiBase';
import { noteHtmlToText } from '../../foundation/html';
import { sendWindowEvent } from '../../foundation/storage';
import type { NoteRecord } from '../../foundation/types';
import { SectionHeader } from '../../foundation/ui/SectionHeader';
import { cn } from '../../foundation/utils';
import { TabButton } from '../browser/NotesBrowser';
import { VirtualNoteGrid } from '../browser/VirtualNoteGrid';
import type { NoteConnection } from './connections';
import { buildBrainGraphData, buildTopicClusters, filterClusters, masterNoteHtml, synthesisRequest, type TopicCluster } from './topicModel';

// The graph library draws on a canvas and is only needed once the graph is chosen.
const BrainGraph = lazy(() => import('./BrainGraph'));

export interface TopicsViewProps {
  filteredNotes: NoteRecord[];
  noteConnections?: NoteConnection[];
  layoutView: string;
  renderNoteCard: (note: NoteRecord, index: number) => ReactNode;
  onCreateNote?: (content: string) => void;
  onRefreshConnections?: () => void;
  connectionsLoading?: boolean;
  connectionsError?: string | null;
  setEditingNoteId: (id: string | null) => void;
}

const NO_CONNECTIONS: NoteConnection[] = [];
const CLUSTER_COLUMN_WIDTH = 280;

const capitalise = (name: string) => name.replace(/(^|\s)(\S)/g, (_, space: string, letter: string) => space + letter.toUpperCase());

/**
 * Runs one synthesis per cluster at a time; the answer belongs to the cluster's id. A failure
 * leaves no synthesis and only reaches the log.
 */
export async function synthesizeCluster(
  cluster: TopicCluster,
  running: Set<string>,
  setRunning: (ids: Set<string>) => void,
  setSynthesis: (id: string, text: string) => void,
  summarize: (text: string) => Promise<string> = (text) => summarizeText(text),
): Promise<void> {
  if (running.has(cluster.id)) return;
  running.add(cluster.id);
  setRunning(new Set(running));
  try {
    setSynthesis(cluster.id, await summarize(synthesisRequest(cluster)));
  } catch (error) {
    console.error('Failed to synthesize cluster', error);
    // Any other failure only reaches the log; this one the user can do nothing about but know.
    if (isNoBackendFailure(error)) sendWindowEvent('pivra-toast', { message: NO_BACKEND_TEXT, type: 'warning' });
  } finally {
    running.delete(cluster.id);
    setRunning(new Set(running));
  }
}

/** Creates the cluster's master note, as note HTML, and tells the user. */
export function saveMasterNote(cluster: TopicCluster, synthesis: string | undefined, onCreateNote: (content: string) => void): void {
  onCreateNote(masterNoteHtml(cluster, synthesis, noteHtmlToText));
  sendWindowEvent('pivra-toast', {
    title: 'Master Note Created',
    message: `Saved cluster summary for "${cluster.name}"`,
    type: 'info',
    skipHistory: true,
  });
}

function SearchField({ value, onChange, placeholder }: { value: string; onChange: (text: string) => void; placeholder: string }) {
  return (
    <label className="flex min-w-64 flex-1 items-center gap-2 rounded-lg border border-pv-border px-2">
      <Search size={14} aria-hidden="true" />
      <input
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        className="min-w-0 flex-1 bg-transparent py-1.5 text-sm outline-none"
      />
    </label>
  );
}

const LEGEND: Array<[string, string]> = [
  ['Code & Dev', '#6366f1'],
  ['Web & Browser', '#3b82f6'],
  ['Chat & Comms', '#ec4899'],
  ['Workspace Notes', '#8b5cf6'],
];

/** The topics tab: clusters of related notes with their syntheses, and the graph of connections. */
export function TopicsView({
  filteredNotes,
  noteConnections = NO_CONNECTIONS,
  layoutView,
  renderNoteCard,
  onCreateNote,
  onRefreshConnections,
  connectionsLoading = false,
  connectionsError = null,
  setEditingNoteId,
}: TopicsViewProps) {
  const [mode, setMode] = useState<'clusters' | 'graph'>('clusters');
  const [search, setSearch] = useState('');
  const [highlight, setHighlight] = useState('');
  const [typeFilter, setTypeFilter] = useState<'all' | 'ai_semantic' | 'app_context'>('all');
  const [collapsed, setCollapsed] = useState<Set<string>>(() => new Set());
  const [synthesizing, setSynthesizing] = useState<Set<string>>(() => new Set());
  const [syntheses, setSyntheses] = useState<Record<string, string>>({});
  const running = useRef(new Set<string>());

  const clusters = useMemo(() => buildTopicClusters(filteredNotes, noteConnections), [filteredNotes, noteConnections]);
  const graphData = useMemo(() => buildBrainGraphData(filteredNotes, noteConnections), [filteredNotes, noteConnections]);
  const shown = useMemo(() => filterClusters(clusters, typeFilter, search), [clusters, typeFilter, search]);
  const counts = {
    all: clusters.length,
    ai_semantic: clusters.filter((cluster) => cluster.type === 'ai_semantic').length,
    app_context: clusters.filter((cluster) => cluster.type === 'app_context').length,
  };

  const synthesize = useCallback(
    (cluster: TopicCluster) =>
      void synthesizeCluster(cluster, running.current, setSynthesizing, (id, text) => setSyntheses((all) => ({ ...all, [id]: text }))),
    [],
  );
  const toggleCollapsed = (id: string) =>
    setCollapsed((ids) => {
      const next = new Set(ids);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  return (
    <div data-testid="topics-view">
      <SectionHeader
        title="Topics & Semantic Graph"
        icon={Network}
        description="Analyze how your thoughts, notes, and research interconnect across applications and semantic clusters."
        tooltip="Toggle between smart topic clusters and the interactive 2D Brain Graph to explore your knowledge network."
      />
      <div className="mb-6 flex items-center gap-1">
        <TabButton pressed active={mode === 'clusters'} onClick={() => setMode('clusters')}>
          Topic Clusters <span className="rounded-full bg-black/10 px-1.5 text-xs">{clusters.length}</span>
        </TabButton>
        <TabButton pressed active={mode === 'graph'} onClick={() => setMode('graph')}>
          Brain Graph <span className="rounded-full bg-black/10 px-1.5 text-xs">{graphData.nodes.length}</span>
        </TabButton>
      </div>

      {connectionsError && (
        <div role="alert" className="mb-4 flex items-center justify-between rounded-xl border border-red-500/30 bg-red-500/10 p-3 text-sm text-red-600">
          {connectionsError}
          {onRefreshConnections && !isNoBackendFailure(connectionsError) && (
            <button type="button" onClick={onRefreshConnections} className="rounded-lg bg-red-500 px-3 py-1 text-white">
              Retry
            </button>
          )}
        </div>
      )}

      {mode === 'clusters' ? (
        <>
          <div className="mb-4 flex flex-wrap items-center gap-2">
            <SearchField value={search} onChange={setSearch} placeholder="Search topic clusters or notes..." />
            {onRefreshConnections && (
              <button
                type="button"
                title="Refresh Smart Clustering"
                aria-label="Refresh Smart Clustering"
                onClick={onRefreshConnections}
                className="rounded-lg border border-pv-border p-2 text-pv-muted hover:text-pv-text"
              >
                <RefreshCw size={14} className={cn(connectionsLoading && 'animate-spin')} />
              </button>
            )}
          </div>
          <div className="mb-6 flex flex-wrap gap-1">
            {(
              [
                ['all', 'All Clusters ('],
                ['ai_semantic', 'AI Semantic ('],
                ['app_context', 'App Context ('],
              ] as const
            ).map(([type, label]) => (
              <button
                key={type}
                type="button"
                aria-pressed={typeFilter === type}
                onClick={() => setTypeFilter(type)}
                className={cn('rounded-full border px-3 py-1 text-xs', typeFilter === type ? 'border-pv-accent bg-pv-accent text-pv-on-accent' : 'border-pv-border text-pv-muted')}
              >
                {`${label}${counts[type]})`}
              </button>
            ))}
          </div>
          {connectionsLoading && !connectionsError && (
            <p className="mb-4 flex items-center gap-2 text-sm text-pv-muted">
              <RefreshCw size={14} className="animate-spin" aria-hidden="true" />
              Analyzing your notes to build smart clusters…
            </p>
          )}
          {shown.length === 0 ? (
            <div className="py-10 text-center">
              <p className="font-semibold text-pv-text">No matching topic clusters found.</p>
              <p className="text-sm text-pv-muted">Take more notes or clear your search filter to view your topic graph.</p>
            </div>
          ) : (
            <ol className="flex flex-col gap-6">
              {shown.map((cluster, position) => {
                const isCollapsed = collapsed.has(cluster.id);
                const synthesis = syntheses[cluster.id];
                const busy = synthesizing.has(cluster.id);
                return (
                  <li key={cluster.id} data-testid="topic-cluster" className="rounded-2xl border border-pv-border p-5">
                    <div className="flex flex-wrap items-center gap-3">
                      <span className="text-sm font-bold text-pv-muted">{`#${position + 1}`}</span>
                      <h3 className="text-lg font-semibold text-pv-text">{capitalise(cluster.name)}</h3>
                      <span className="rounded-full bg-pv-accent/10 px-2 py-0.5 text-xs text-pv-accent">
                        {cluster.type === 'ai_semantic' ? 'AI Cluster' : 'App Group'}
                      </span>
                      <span className="text-xs text-pv-muted">{`${cluster.notes.length} connected note${cluster.notes.length > 1 ? 's' : ''}`}</span>
                      <div className="ml-auto flex items-center gap-1">
                        <button
                          type="button"
                          disabled={busy}
                          onClick={() => synthesize(cluster)}
                          className="flex items-center gap-1 rounded-lg border border-pv-border px-2 py-1 text-xs disabled:opacity-50"
                        >
                          <Sparkles size={12} aria-hidden="true" />
                          {busy ? 'Synthesizing...' : synthesis ? 'Re-Synthesize' : 'AI Synthesize'}
                        </button>
                        <button
                          type="button"
                          title={isCollapsed ? 'Expand Notes' : 'Collapse Notes'}
                          aria-label={isCollapsed ? 'Expand Notes' : 'Collapse Notes'}
                          onClick={() => toggleCollapsed(cluster.id)}
                          className="rounded-lg p-1 text-pv-muted hover:text-pv-text"
                        >
                          {isCollapsed ? <ChevronDown size={16} /> : <ChevronUp size={16} />}
                        </button>
                      </div>
                    </div>
                    <p className="mt-1 text-xs text-pv-muted">{`Sources: ${cluster.appSources.length > 0 ? cluster.appSources.join(', ') : 'Workspace'}`}</p>
                    {synthesis && (
                      <section aria-label="Executive AI Cluster Synthesis" className="mt-4 rounded-xl bg-pv-accent/5 p-4">
                        <div className="mb-2 flex items-center justify-between">
                          <h4 className="text-sm font-semibold">Executive AI Cluster Synthesis</h4>
                          {onCreateNote && (
                            <button
                              type="button"
                              onClick={() => saveMasterNote(cluster, synthesis, onCreateNote)}
                              className="rounded-lg bg-pv-accent px-2 py-1 text-xs text-pv-on-accent"
                            >
                              Save as Master Note
                            </button>
                          )}
                        </div>
                        <p className="whitespace-pre-wrap text-sm">{synthesis}</p>
                      </section>
                    )}
                    {!isCollapsed && (
                      <div className="mt-4">
                        <VirtualNoteGrid
                          notes={cluster.notes}
                          layoutView={layoutView}
                          renderNoteCard={renderNoteCard}
                          minColumnWidth={CLUSTER_COLUMN_WIDTH}
                          testId="cluster-grid"
                        />
                      </div>
                    )}
                  </li>
                );
              })}
            </ol>
          )}
        </>
      ) : (
        <GraphMode
          data={graphData}
          highlight={highlight}
          setHighlight={setHighlight}
          setEditingNoteId={setEditingNoteId}
          onRefreshConnections={onRefreshConnections}
        />
      )}
    </div>
  );
}

function GraphMode({
  data,
  highlight,
  setHighlight,
  setEditingNoteId,
  onRefreshConnections,
}: {
  data: ReturnType<typeof buildBrainGraphData>;
  highlight: string;
  setHighlight: (text: string) => void;
  setEditingNoteId: (id: string | null) => void;
  onRefreshConnections?: () => void;
}) {
  return (
    <div>
      <div className="mb-4 flex flex-wrap items-center gap-3">
        <SearchField value={highlight} onChange={setHighlight} placeholder="Highlight note in Brain Graph..." />
        <span className="text-xs text-pv-muted">{`${data.nodes.length} Connected Notes`}</span>
        <span className="text-xs text-pv-muted">{`${data.links.length} Semantic Links`}</span>
      </div>
      {data.nodes.length === 0 ? (
        <div className="flex flex-col items-center justify-center gap-3 rounded-2xl border border-pv-border p-10 text-center" style={{ height: 540 }}>
          <Share2 size={28} className="text-pv-muted" aria-hidden="true" />
          <p className="font-semibold text-pv-text">No Semantic Brain Connections Found Yet</p>
          <p className="max-w-md text-sm text-pv-muted">
            As you capture notes, code snippets, and research across apps, Pivra&apos;s semantic engine maps relationships and clusters them into a 2D interactive brain graph here.
          </p>
          {onRefreshConnections && (
            <button type="button" onClick={onRefreshConnections} className="rounded-lg bg-pv-accent px-3 py-1.5 text-sm text-pv-on-accent">
              Trigger AI Semantic Analysis
            </button>
          )}
        </div>
      ) : (
        <Suspense fallback={<div style={{ height: 540 }} />}>
          <BrainGraph data={data} highlight={highlight} setEditingNoteId={setEditingNoteId} onRefreshConnections={onRefreshConnections} />
        </Suspense>
      )}
      <div className="mt-3 flex flex-wrap items-center gap-4 text-xs text-pv-muted">
        <span className="font-semibold">Legend:</span>
        {LEGEND.map(([label, colour]) => (
          <span key={label} className="flex items-center gap-1">
            <span className="h-2.5 w-2.5 rounded-full" style={{ backgroundColor: colour }} />
            {label}
          </span>
        ))}
        <span>Node size represents connectivity (degree of links).</span>
      </div>
    </div>
  );
}
